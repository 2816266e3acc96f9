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
  std::vector<CapturedTokenRequest> token_requests_;
};

}  // namespace ruk::identity::testing
