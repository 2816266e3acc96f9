// The sign-in request bodies: what each reads, and the exact text of each refusal, which callers
// see after "Failed to deserialize the JSON body into the target type: ".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/base/json.hpp"

namespace ruk::api::auth {
namespace {

template <class T>
std::function<std::string(std::string_view)> refusal_of() {
  return [](std::string_view text) -> std::string {
    auto value = ruk::json::parse(text);
    if (!value) return "not JSON: " + value.error().message;
    auto body = T::from_json(*value);
    return body ? "read" : body.error();
  };
}

struct Refusal {
  const char* name;
  std::function<std::string(std::string_view)> read;
  std::string body;
  std::string text;
};

// Every refusal keeps its text.
TEST(AuthBodies, RefusalTexts) {
  const Refusal cases[] = {
      {"array", refusal_of<PasswordLogin>(), "[]", "invalid type: sequence, expected struct PasswordLogin"},
      {"string", refusal_of<PasswordLogin>(), R"("x")", "invalid type: string \"x\", expected struct PasswordLogin"},
      {"null", refusal_of<CodeInput>(), "null", "invalid type: null, expected struct CodeInput"},
      {"number", refusal_of<CodeInput>(), "1.5", "invalid type: floating point `1.5`, expected struct CodeInput"},
      {"unknown field", refusal_of<PasswordLogin>(), R"({"email":"e","remember":true})",
       "unknown field `remember`, expected one of `organisation_slug`, `email`, `password`, `return_to`, "
       "`code_challenge`"},
      {"unknown field of two", refusal_of<NativeTokenRequest>(), R"({"code":"c","x":1})",
       "unknown field `x`, expected `code` or `code_verifier`"},
      {"unknown field of one", refusal_of<CodeInput>(), R"({"codes":"c"})", "unknown field `codes`, expected `code`"},
      {"missing first field", refusal_of<PasswordLogin>(), R"({"email":"e","password":"p"})",
       "missing field `organisation_slug`"},
      {"missing before a wrong type", refusal_of<PasswordLogin>(), R"({"email":1,"password":"p"})",
       "missing field `organisation_slug`"},
      {"wrong type before a missing field", refusal_of<PasswordLogin>(), R"({"organisation_slug":true})",
       "invalid type: boolean `true`, expected a string"},
      {"required null", refusal_of<PasswordLogin>(),
       R"({"organisation_slug":null,"email":"e","password":"p"})", "invalid type: null, expected a string"},
      {"optional of another type", refusal_of<PasswordLogin>(),
       R"({"organisation_slug":"o","email":"e","password":"p","return_to":["/"]})",
       "invalid type: sequence, expected a string"},
      {"integer for a text", refusal_of<EmailLogin>(), R"({"organisation_slug":"o","email":-3})",
       "invalid type: integer `-3`, expected a string"},
      {"object for a text", refusal_of<MagicLinkVerify>(), R"({"organisation_slug":"o","code":{}})",
       "invalid type: map, expected a string"},
      {"unknown field beside a wrong type", refusal_of<StepUpPassword>(), R"({"password":false,"x":1})",
       "unknown field `x`, expected `password`"},
      {"kind unknown", refusal_of<InviteAccept>(),
       R"({"organisation_slug":"o","user_id":"u","code":"c","kind":"join"})",
       "kind: unknown variant `join`, expected `invite` or `verify`"},
      {"kind of another type", refusal_of<InviteAccept>(),
       R"({"organisation_slug":"o","user_id":"u","code":"c","kind":1})",
       "invalid type: integer `1`, expected a string"},
      {"credential missing", refusal_of<PasskeyAssertion>(), "{}", "missing field `credential`"},
      {"registration credential missing", refusal_of<PasskeyRegistration>(), R"({"passkey_id":"p","name":"n"})",
       "missing field `credential`"},
      {"reset completion", refusal_of<PasswordResetCompletion>(),
       R"({"organisation_slug":"o","user_id":"u","code":"c","new_password":null})",
       "invalid type: null, expected a string"},
      {"reset request", refusal_of<PasswordResetRequest>(), R"({"organisation_slug":"o"})", "missing field `email`"},
      {"native grant", refusal_of<NativeGrantRequest>(), R"({"code_challenge":"\"q\""})", "read"},
            {"new password", refusal_of<NewPassword>(), R"({"password":7.25})",
       "invalid type: floating point `7.25`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.body), c.text) << c.name;
}

// What the bodies read: optional fields absent or null, any JSON kept as compact text.
TEST(AuthBodies, ReadValues) {
  auto login = PasswordLogin::from_json(
      ruk::json::parse(R"({"password":"p","email":"e","organisation_slug":"o","return_to":null})").value());
  ASSERT_TRUE(login.has_value());
  EXPECT_EQ(login->organisation_slug, "o");
  EXPECT_EQ(login->email, "e");
  EXPECT_EQ(login->password, "p");
  EXPECT_FALSE(login->return_to.has_value());
  EXPECT_FALSE(login->code_challenge.has_value());

  auto email = EmailLogin::from_json(
      ruk::json::parse(R"({"organisation_slug":"o","email":"e","return_to":"/x","code_challenge":"c"})").value());
  ASSERT_TRUE(email.has_value());
  EXPECT_EQ(email->return_to, "/x");
  EXPECT_EQ(email->code_challenge, "c");

  auto assertion = PasskeyAssertion::from_json(ruk::json::parse(R"({"credential":{"id":"x","n":[1, 2.5]}})").value());
  ASSERT_TRUE(assertion.has_value());
  EXPECT_EQ(assertion->credential, R"({"id":"x","n":[1,2.5]})");
  EXPECT_EQ(PasskeyAssertion::from_json(ruk::json::parse(R"({"credential":null})").value())->credential, "null");

  auto invite = InviteAccept::from_json(
      ruk::json::parse(R"({"organisation_slug":"o","user_id":"u","code":"c","kind":"verify"})").value());
  ASSERT_TRUE(invite.has_value());
  EXPECT_TRUE(invite->verify());
  invite = InviteAccept::from_json(
      ruk::json::parse(R"({"organisation_slug":"o","user_id":"u","code":"c","kind":"invite"})").value());
  ASSERT_TRUE(invite.has_value());
  EXPECT_FALSE(invite->verify());

  auto registration = PasskeyRegistration::from_json(
      ruk::json::parse(R"({"passkey_id":"p","credential":"c","name":"Key"})").value());
  ASSERT_TRUE(registration.has_value());
  EXPECT_EQ(registration->credential, R"("c")");
  EXPECT_EQ(registration->name, "Key");

  auto completion = PasswordResetCompletion::from_json(
      ruk::json::parse(R"({"organisation_slug":"o","user_id":"u","code":"c","new_password":"n"})").value());
  ASSERT_TRUE(completion.has_value());
  EXPECT_EQ(completion->new_password, "n");
  auto token = NativeTokenRequest::from_json(ruk::json::parse(R"({"code":"c","code_verifier":"v"})").value());
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->code_verifier, "v");
}

}  // namespace
}  // namespace ruk::api::auth
