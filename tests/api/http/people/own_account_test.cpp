// The caller's own second factors and password reset under /v1/me, through the router, with the
// Local organisation's provider (which offers none of it) and a scripted one that does.
#include <gtest/gtest.h>

#include "people_fixture.hpp"
#include "scripted_provider.hpp"

namespace ruk::api::people {
namespace {

using api::testing::body_json;
using identity::IdentityError;
using testing::IdentityTestEnv;
using testing::PeopleApiTest;

constexpr auto kOld = std::chrono::seconds(3600);

class LocalOwnAccountTest : public PeopleApiTest {
 protected:
  LocalOwnAccountTest() : PeopleApiTest(IdentityTestEnv::Provider::kLocal) {}
};

// The Local organisation's provider offers no second factor: every operation says so once its
// readers have passed, the removals even without a fresh confirmation.
TEST_F(LocalOwnAccountTest, EverySecondFactorOperationIsUnsupported) {
  struct Case {
    const char* method;
    const char* path;
    std::string body;
  } cases[] = {
      {"GET", "/v1/me/mfa", ""},
      {"POST", "/v1/me/mfa/totp", ""},
      {"POST", "/v1/me/mfa/totp/verify", R"({"code":"123456"})"},
      {"DELETE", "/v1/me/mfa/totp", ""},
      {"POST", "/v1/me/mfa/passkeys/options", ""},
      {"POST", "/v1/me/mfa/passkeys", R"({"passkey_id":"p","credential":{},"name":"Mac"})"},
      {"DELETE", "/v1/me/mfa/passkeys/p1", ""},
  };
  for (const auto& c : cases) {
    auto response = send(c.method, c.path, session(kOld), c.body);
    EXPECT_EQ(response.status, 422) << c.path;
    EXPECT_EQ(api::testing::body_text(response),
              R"({"error":{"code":"unsupported","message":"MFA is not supported by this installation's identity provider"}})")
        << c.method << " " << c.path;
  }
  // A body the type refuses is answered before the provider is asked.
  auto extra = send("POST", "/v1/me/mfa/totp/verify", session(), R"({"code":"1","x":1})");
  EXPECT_EQ(extra.status, 422);
  EXPECT_EQ(body_json(extra).at("error").at("code"), "invalid_body");
  EXPECT_EQ(send("GET", "/v1/me/mfa", {}).status, 401);
}

TEST_F(LocalOwnAccountTest, OwnPasswordResetIsUnsupported) {
  auto response = send("POST", "/v1/me/password-reset", session(kOld));
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(body_json(response).at("error").at("message"),
            "password reset is not supported by this installation's identity provider");
}

class ScriptedOwnAccountTest : public PeopleApiTest {
 protected:
  identity::testing::ScriptedProvider& provider() { return *env_.provider; }
  identity::testing::ScriptedPerson& person() { return provider().people["subject-1"]; }
};

TEST_F(ScriptedOwnAccountTest, StatusListsTheFactorsAndWhatIsOffered) {
  person() = {};
  auto empty = send("GET", "/v1/me/mfa", session());
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(api::testing::body_text(empty), R"({"totp":false,"passkeys":[],"available":{"totp":true,"passkeys":true}})");
  person().totp_enrolled = true;
  person().passkeys = {"MacBook"};
  provider().caps.passkeys = false;
  auto listed = send("GET", "/v1/me/mfa", session());
  EXPECT_EQ(api::testing::body_text(listed),
            R"({"totp":true,"passkeys":[{"id":"MacBook","name":"MacBook"}],"available":{"totp":true,"passkeys":false}})");
}

// A person without a second factor (and without a password) enrols the first without confirming
// it's them; once it exists, the next enrolment asks for a fresh confirmation.
TEST_F(ScriptedOwnAccountTest, TheFirstFactorNeedsNoStepUpTheNextDoes) {
  person() = {};
  const Headers old = session(kOld);
  auto started = send("POST", "/v1/me/mfa/totp", old);
  ASSERT_EQ(started.status, 200);
  auto setup = body_json(started);
  const std::string uri(setup.at("uri").as_string());
  EXPECT_TRUE(uri.starts_with("otpauth://totp/Ruk:jane%40acme.example%20%28Acme%29?")) << uri;
  EXPECT_TRUE(uri.ends_with("&issuer=Ruk")) << uri;
  EXPECT_NE(uri.find("secret=" + std::string(setup.at("secret").as_string())), std::string::npos);

  auto wrong = send("POST", "/v1/me/mfa/totp/verify", old, R"({"code":"000000"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_json(wrong).at("error").at("code"), "invalid_code");
  // Form data is taken as well as JSON.
  Headers form = old;
  form.add("content-type", "application/x-www-form-urlencoded");
  EXPECT_EQ(send("POST", "/v1/me/mfa/totp/verify", form, "code=123456").status, 204);
  EXPECT_TRUE(person().totp_enrolled);

  auto again = send("POST", "/v1/me/mfa/passkeys/options", old);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(body_json(again).at("error").at("code"), "step_up_required");
  auto fresh = send("POST", "/v1/me/mfa/passkeys/options", session());
  ASSERT_EQ(fresh.status, 200);
  EXPECT_EQ(body_json(fresh).at("public_key").at("rp").at("id"), "app.example");
}

TEST_F(ScriptedOwnAccountTest, AnUnreachableProviderIsIdentityUnavailable) {
  person() = {};
  (void)send("POST", "/v1/me/mfa/totp", session());
  provider().failures["verify_totp_registration"] = IdentityError::unavailable("down");
  auto response = send("POST", "/v1/me/mfa/totp/verify", session(), R"({"code":"123456"})");
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(body_json(response).at("error").at("code"), "identity_unavailable");
  EXPECT_FALSE(response.headers.contains("retry-after"));
}

TEST_F(ScriptedOwnAccountTest, PasskeyNamesAreCheckedAndTrimmed) {
  person() = {};
  const std::string sixty(60, 'n');
  struct Case {
    std::string name;
    int status;
    std::string reason;
  } cases[] = {
      {"   ", 422, "required"},
      {std::string(61, 'n'), 422, "too_long"},
      {R"(a\u0007b)", 422, "control_characters"},
      {"  " + sixty + "  ", 204, ""},
  };
  for (const auto& c : cases) {
    auto response = send("POST", "/v1/me/mfa/passkeys", session(),
                         R"({"passkey_id":"pk-1","credential":{"id":"x"},"name":")" + c.name + R"("})");
    EXPECT_EQ(response.status, c.status) << c.name;
    if (c.status == 422) {
      auto error = body_json(response).at("error");
      EXPECT_EQ(error.at("reason").as_string(), c.reason);
      EXPECT_EQ(error.at("field"), "name");
    }
  }
  EXPECT_EQ(person().passkeys, std::vector<std::string>{sixty});
  provider().failures["finish_passkey_registration"] = IdentityError::of(IdentityError::Kind::kInvalidCredentials);
  auto rejected = send("POST", "/v1/me/mfa/passkeys", session(), R"({"passkey_id":"p","credential":1,"name":"x"})");
  EXPECT_EQ(rejected.status, 422);
  EXPECT_EQ(body_json(rejected).at("error").at("code"), "passkey_rejected");
}

// Removing what the provider doesn't know is done; a removal always asks for a fresh confirmation.
TEST_F(ScriptedOwnAccountTest, RemovalsNeedAStepUpAndForgiveWhatIsGone) {
  person() = {};
  person().password = "secret";
  person().passkeys = {"pk-1"};
  EXPECT_EQ(send("DELETE", "/v1/me/mfa/totp", session()).status, 204);
  EXPECT_EQ(send("DELETE", "/v1/me/mfa/passkeys/unknown", session()).status, 204);
  auto old = send("DELETE", "/v1/me/mfa/passkeys/pk-1", session(kOld));
  EXPECT_EQ(old.status, 403);
  EXPECT_EQ(body_json(old).at("error").at("code"), "step_up_required");
  EXPECT_EQ(send("DELETE", "/v1/me/mfa/passkeys/pk-1", session()).status, 204);
  EXPECT_TRUE(person().passkeys.empty());
}

// A provider error whose status the operation doesn't document is answered 500 with its body.
TEST_F(ScriptedOwnAccountTest, UndocumentedProviderStatusesAre500) {
  provider().failures["mfa_status"] = IdentityError::of(IdentityError::Kind::kNoPasskey);
  auto response = send("GET", "/v1/me/mfa", session());
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_json(response).at("error").at("code"), "no_passkey");
}

TEST_F(ScriptedOwnAccountTest, OwnPasswordResetSendsTheLinkAfterAStepUp) {
  person().password = "secret";
  env_.ctx().email_available = [] { return true; };
  auto stale = send("POST", "/v1/me/password-reset", session(kOld));
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(body_json(stale).at("error").at("code"), "step_up_required");
  EXPECT_TRUE(env_.stores().outbox->events().empty());

  auto sent = send("POST", "/v1/me/password-reset", session());
  EXPECT_EQ(sent.status, 202);
  EXPECT_TRUE(api::testing::body_text(sent).empty());
  EXPECT_EQ(env_.stores().outbox->events().size(), 2u);

  env_.organisation.login_config.sso_enforced = true;
  env_.save_organisation();
  auto disabled = send("POST", "/v1/me/password-reset", session());
  EXPECT_EQ(disabled.status, 403);
  EXPECT_EQ(body_json(disabled).at("error").at("code"), "method_disabled");
  EXPECT_EQ(env_.stores().outbox->events().size(), 2u);
}

}  // namespace
}  // namespace ruk::api::people
