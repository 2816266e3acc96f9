#include "fake_issuer.hpp"

#include <httplib.h>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"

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
    send(res, handler ? handler(captured) : FakeReply{400, R"({"error":"invalid_request"})"});
  });
  server_->Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    std::function<FakeReply(const std::string&)> handler;
    {
      std::lock_guard lock(mutex_);
      ++hits_["/authorize"];
      handler = authorize_handler_;
    }
    send(res, handler ? handler(req.target) : FakeReply{404, "{}"});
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
