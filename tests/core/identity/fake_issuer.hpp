// A fake OpenID Connect issuer on 127.0.0.1 for tests: discovery document, key set, token and
// authorise endpoints, each scriptable, with a count of the requests each path received.
// Safe to script from the test thread while the server thread answers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/base/form_urlencoded.hpp"

namespace httplib {
class Server;
}

namespace ruk::identity::testing {

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers = {};
};

struct CapturedTokenRequest {
  FormPairs form;
  std::string authorization;  // the Authorization header, "" when absent
};

class TestSigner;

class FakeIssuer {
 public:
  FakeIssuer();
  ~FakeIssuer();
  FakeIssuer(const FakeIssuer&) = delete;
  FakeIssuer& operator=(const FakeIssuer&) = delete;

  // "http://127.0.0.1:<port>"
  const std::string& issuer() const { return issuer_; }

  void set_keys(std::vector<boost::json::object> jwks);
  void set_end_session_endpoint(std::optional<std::string> url);
  // Replace an endpoint's whole answer.
  void set_discovery_reply(std::optional<FakeReply> reply);
  void set_jwks_reply(std::optional<FakeReply> reply);
  void set_token_handler(std::function<FakeReply(const CapturedTokenRequest&)> handler);
  // Answers GET /authorize with the full request target (path and query).
  void set_authorize_handler(std::function<FakeReply(const std::string& target)> handler);

  // Plays the authorisation code flow: GET /authorize remembers the request and redirects to
  // the identity provider's page with "authRequest=<id>"; complete_authorization mints a code
  // for a subject; POST /token redeems it (checking the PKCE verifier) for an ID token signed by
  // `signer` and a refresh token. `now` gives the issuer's time in Unix seconds.
  void enable_code_flow(const TestSigner* signer, std::string client_id, std::function<std::int64_t()> now);
  // The callback URL for the authorisation request, or nothing for an unknown id.
  std::optional<std::string> complete_authorization(const std::string& auth_request_id, const std::string& subject);
  // Extra claims for the ID tokens the code flow issues.
  void set_id_token_claims(boost::json::object claims);

  int hits(const std::string& path) const;
  std::vector<CapturedTokenRequest> token_requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string issuer_;
  mutable std::mutex mutex_;
  std::vector<boost::json::object> keys_;
  std::optional<std::string> end_session_;
  std::optional<FakeReply> discovery_reply_;
  std::optional<FakeReply> jwks_reply_;
  std::function<FakeReply(const CapturedTokenRequest&)> token_handler_;
  std::function<FakeReply(const std::string&)> authorize_handler_;
  std::map<std::string, int> hits_;
  struct AuthorizeRequest {
    FormPairs params;
  };
  struct IssuedCode {
    std::string subject;
    std::string nonce;
    std::string code_challenge;
    std::string redirect_uri;
  };
  const TestSigner* signer_ = nullptr;
  std::string client_id_;
  std::function<std::int64_t()> now_;
  std::map<std::string, AuthorizeRequest> authorize_requests_;
  std::map<std::string, IssuedCode> codes_;
  boost::json::object extra_claims_;
  int sequence_ = 0;
  std::vector<CapturedTokenRequest> token_requests_;
};

}  // namespace ruk::identity::testing
