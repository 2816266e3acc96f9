#include "ruk/api/http/auth/auth_bodies.hpp"

#include "ruk/api/http/json_body.hpp"
#include "ruk/base/json.hpp"

namespace ruk::api::auth {
namespace {

template <class T>
Result<ObjectReader, std::string> open(const boost::json::value& v) {
  return ObjectReader::open(v, T::kTypeName, std::span<const std::string_view>(T::kFields));
}

// A required field of any JSON type, as compact JSON text.
Result<std::string, std::string> required_json_text(const ObjectReader& r, std::string_view name) {
  const auto* value = r.raw(name);
  if (value == nullptr) return fail("missing field `" + std::string(name) + "`");
  return json::write(*value);
}

}  // namespace

Result<PasswordLogin, std::string> PasswordLogin::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<PasswordLogin>(v));
  PasswordLogin b;
  b.organisation_slug = RUK_TRY(r.required_string("organisation_slug"));
  b.email = RUK_TRY(r.required_string("email"));
  b.password = RUK_TRY(r.required_string("password"));
  b.return_to = RUK_TRY(r.optional_string("return_to"));
  b.code_challenge = RUK_TRY(r.optional_string("code_challenge"));
  return b;
}

Result<EmailLogin, std::string> EmailLogin::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<EmailLogin>(v));
  EmailLogin b;
  b.organisation_slug = RUK_TRY(r.required_string("organisation_slug"));
  b.email = RUK_TRY(r.required_string("email"));
  b.return_to = RUK_TRY(r.optional_string("return_to"));
  b.code_challenge = RUK_TRY(r.optional_string("code_challenge"));
  return b;
}

Result<MagicLinkVerify, std::string> MagicLinkVerify::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<MagicLinkVerify>(v));
  MagicLinkVerify b;
  b.organisation_slug = RUK_TRY(r.required_string("organisation_slug"));
  b.code = RUK_TRY(r.required_string("code"));
  return b;
}

Result<PasskeyAssertion, std::string> PasskeyAssertion::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<PasskeyAssertion>(v));
  return PasskeyAssertion{RUK_TRY(required_json_text(r, "credential"))};
}

Result<CodeInput, std::string> CodeInput::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<CodeInput>(v));
  return CodeInput{RUK_TRY(r.required_string("code"))};
}

Result<StepUpPassword, std::string> StepUpPassword::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<StepUpPassword>(v));
  return StepUpPassword{RUK_TRY(r.required_string("password"))};
}

Result<NativeGrantRequest, std::string> NativeGrantRequest::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<NativeGrantRequest>(v));
  return NativeGrantRequest{RUK_TRY(r.required_string("code_challenge"))};
}

Result<NativeTokenRequest, std::string> NativeTokenRequest::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<NativeTokenRequest>(v));
  NativeTokenRequest b;
  b.code = RUK_TRY(r.required_string("code"));
  b.code_verifier = RUK_TRY(r.required_string("code_verifier"));
  return b;
}

Result<PasswordResetRequest, std::string> PasswordResetRequest::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<PasswordResetRequest>(v));
  PasswordResetRequest b;
  b.organisation_slug = RUK_TRY(r.required_string("organisation_slug"));
  b.email = RUK_TRY(r.required_string("email"));
  return b;
}

Result<PasswordResetCompletion, std::string> PasswordResetCompletion::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<PasswordResetCompletion>(v));
  PasswordResetCompletion b;
  b.organisation_slug = RUK_TRY(r.required_string("organisation_slug"));
  b.user_id = RUK_TRY(r.required_string("user_id"));
  b.code = RUK_TRY(r.required_string("code"));
  b.new_password = RUK_TRY(r.required_string("new_password"));
  return b;
}

Result<InviteAccept, std::string> InviteAccept::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<InviteAccept>(v));
  InviteAccept b;
  b.organisation_slug = RUK_TRY(r.required_string("organisation_slug"));
  b.user_id = RUK_TRY(r.required_string("user_id"));
  b.code = RUK_TRY(r.required_string("code"));
  auto kind = RUK_TRY(r.required_string("kind"));
  if (kind != "invite" && kind != "verify") {
    return fail("kind: unknown variant `" + kind + "`, expected `invite` or `verify`");
  }
  b.verify = kind == "verify";
  return b;
}

Result<NewPassword, std::string> NewPassword::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<NewPassword>(v));
  return NewPassword{RUK_TRY(r.required_string("password"))};
}

Result<PasskeyRegistration, std::string> PasskeyRegistration::from_json(const boost::json::value& v) {
  auto r = RUK_TRY(open<PasskeyRegistration>(v));
  PasskeyRegistration b;
  b.passkey_id = RUK_TRY(r.required_string("passkey_id"));
  b.credential_json = RUK_TRY(required_json_text(r, "credential"));
  b.name = RUK_TRY(r.required_string("name"));
  return b;
}

}  // namespace ruk::api::auth
