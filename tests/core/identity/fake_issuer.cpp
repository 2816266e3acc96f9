#include "fake_issuer.hpp"

#include <httplib.h>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "test_signer.hpp"

namespace ruk::identity::testing {
namespace {

void send(httplib::Response& res, const FakeReply& reply) {
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.set_header(k, v);
  res.set_content(reply.body, reply.content_type.c_str());
}

}  // namespace

FakeIssuer::FakeIssuer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++hits_["/.well-known/openid-configuration"];
    if (discovery_reply_) return send(res, *discovery_reply_);
    boost::json::object doc;
    doc["issuer"] = issuer_;
    doc["authorization_endpoint"] = issuer_ + "/authorize";
    doc["token_endpoint"] = issuer_ + "/token";
    doc["jwks_uri"] = issuer_ + "/jwks";
    if (end_session_) doc["end_session_endpoint"] = *end_session_;
    send(res, FakeReply{200, json::write(doc)});
  });
  server_->Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++hits_["/jwks"];
    if (jwks_reply_) return send(res, *jwks_reply_);
    boost::json::array keys;
    for (const auto& k : keys_) keys.push_back(k);
    send(res, FakeReply{200, json::write(boost::json::object{{"keys", keys}})});
  });
  server_->Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    CapturedTokenRequest captured{parse_form_urlencoded(req.body), req.get_header_value("Authorization")};
    std::function<FakeReply(const CapturedTokenRequest&)> handler;
    {
      std::lock_guard lock(mutex_);
      ++hits_["/token"];
      token_requests_.push_back(captured);
      handler = token_handler_;
    }
    if (handler) return send(res, handler(captured));
    std::lock_guard lock(mutex_);
    auto field = [&](const char* name) {
      for (const auto& [k, v] : captured.form) {
        if (k == name) return v;
      }
      return std::string();
    };
    if (signer_ == nullptr || field("grant_type") != "authorization_code") {
      return send(res, FakeReply{400, R"({"error":"invalid_request"})"});
    }
    auto it = codes_.find(field("code"));
    if (it == codes_.end() || pkce_challenge(field("code_verifier")) != it->second.code_challenge ||
        field("redirect_uri") != it->second.redirect_uri || field("client_id") != client_id_) {
      return send(res, FakeReply{400, R"({"error":"invalid_grant"})"});
    }
    IssuedCode issued = it->second;
    codes_.erase(it);
    boost::json::object claims{{"iss", issuer_},        {"sub", issued.subject}, {"aud", client_id_},
                               {"exp", now_() + 600},   {"iat", now_()},         {"nonce", issued.nonce},
                               {"auth_time", now_()}};
    for (const auto& [k, v] : extra_claims_) claims[k] = v;
    boost::json::object body{{"access_token", "at-" + std::to_string(++sequence_)},
                             {"token_type", "Bearer"},
                             {"expires_in", 300},
                             {"refresh_token", "rt-" + std::to_string(sequence_)},
                             {"id_token", signer_->sign(claims)}};
    send(res, FakeReply{200, json::write(body)});
  });
  server_->Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    std::function<FakeReply(const std::string&)> handler;
    {
      std::lock_guard lock(mutex_);
      ++hits_["/authorize"];
      handler = authorize_handler_;
    }
    if (handler) return send(res, handler(req.target));
    std::lock_guard lock(mutex_);
    if (signer_ == nullptr) return send(res, FakeReply{404, "{}"});
    auto query = req.target.find('?');
    const std::string id = "ar-" + std::to_string(++sequence_);
    authorize_requests_[id] =
        AuthorizeRequest{parse_form_urlencoded(query == std::string::npos ? "" : req.target.substr(query + 1))};
    FakeReply reply{302, ""};
    reply.headers.emplace_back("Location", "https://login.example/ui/login?authRequest=" + id);
    send(res, reply);
  });
  int port = server_->bind_to_any_port("127.0.0.1");
  issuer_ = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it before anyone can stop us.
  while (!server_->is_running()) std::this_thread::yield();
}

FakeIssuer::~FakeIssuer() {
  server_->stop();
  thread_.join();
}

void FakeIssuer::set_keys(std::vector<boost::json::object> jwks) {
  std::lock_guard lock(mutex_);
  keys_ = std::move(jwks);
}
void FakeIssuer::set_end_session_endpoint(std::optional<std::string> url) {
  std::lock_guard lock(mutex_);
  end_session_ = std::move(url);
}
void FakeIssuer::set_discovery_reply(std::optional<FakeReply> reply) {
  std::lock_guard lock(mutex_);
  discovery_reply_ = std::move(reply);
}
void FakeIssuer::set_jwks_reply(std::optional<FakeReply> reply) {
  std::lock_guard lock(mutex_);
  jwks_reply_ = std::move(reply);
}
void FakeIssuer::set_token_handler(std::function<FakeReply(const CapturedTokenRequest&)> handler) {
  std::lock_guard lock(mutex_);
  token_handler_ = std::move(handler);
}
void FakeIssuer::set_authorize_handler(std::function<FakeReply(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  authorize_handler_ = std::move(handler);
}
void FakeIssuer::enable_code_flow(const TestSigner* signer, std::string client_id, std::function<std::int64_t()> now) {
  std::lock_guard lock(mutex_);
  signer_ = signer;
  client_id_ = std::move(client_id);
  now_ = std::move(now);
}

void FakeIssuer::set_id_token_claims(boost::json::object claims) {
  std::lock_guard lock(mutex_);
  extra_claims_ = std::move(claims);
}

std::optional<std::string> FakeIssuer::complete_authorization(const std::string& auth_request_id,
                                                              const std::string& subject) {
  std::lock_guard lock(mutex_);
  auto it = authorize_requests_.find(auth_request_id);
  if (it == authorize_requests_.end()) return std::nullopt;
  auto param = [&](const char* name) {
    for (const auto& [k, v] : it->second.params) {
      if (k == name) return v;
    }
    return std::string();
  };
  const std::string code = "code-" + std::to_string(++sequence_);
  codes_[code] = IssuedCode{subject, param("nonce"), param("code_challenge"), param("redirect_uri")};
  return param("redirect_uri") + "?code=" + form_urlencode(code) + "&state=" + form_urlencode(param("state"));
}

int FakeIssuer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}
std::vector<CapturedTokenRequest> FakeIssuer::token_requests() const {
  std::lock_guard lock(mutex_);
  return token_requests_;
}

}  // namespace ruk::identity::testing
