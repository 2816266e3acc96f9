// The sealed e-mail requests handed to the outside mail worker.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "identity_test_env.hpp"
#include "ruk/core/identity/email_links.hpp"

namespace ruk::identity {
namespace {

using testing::IdentityTestEnv;

// Guards the worker's format: the locale it renders in, the fixed key order, an empty name kept as
// a text and no time zone, all sealed under the worker's own key with the request id as data.
TEST(EmailRequests, SealTheRequestForTheMailWorker) {
  const struct {
    std::optional<std::string> locale;
    const char* expected;
  } cases[] = {
      {"DE-at", "de"}, {" fr_CA", "fr"}, {"hu", "hu"}, {"pt-BR", "en"}, {"", "en"}, {std::nullopt, "en"},
  };
  for (const auto& c : cases) {
    IdentityTestEnv env;
    env.user.locale = c.locale;
    env.user.display_name = "";
    auto event = request_email(env.ctx(), std::nullopt, "org-1", "password-reset", env.user,
                               {{"reset_url", "https://x/r"}, {"a", "1"}},
                               {{"expires_at", Instant::from_unix_nanos(0)}});
    ASSERT_TRUE(event.has_value());
    ASSERT_TRUE(event->email.has_value());
    auto opened = env.open_email_request(event->email->id, event->email->sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, std::string(R"({"template":"password-reset","locale":")") + c.expected +
                           R"(","to":"jane@acme.example","recipient_name":"","organisation_id":"org-1",)"
                           R"("vars":{"a":"1","reset_url":"https://x/r"},"dates":{"expires_at":"1970-01-01T00:00:00Z"}})");
  }
}

}  // namespace
}  // namespace ruk::identity
