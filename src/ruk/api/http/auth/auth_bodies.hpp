// The request bodies of the sign-in API: every field described once, unknown fields refused, read
// by the JSON body extractor. Value types.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/api/http/json_body.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api::auth {

struct PasswordLogin {
  std::string organisation_slug;
  std::string email;
  std::string password;
  std::optional<std::string> return_to;
  std::optional<std::string> code_challenge;
  static Result<PasswordLogin, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PasswordLogin, organisation_slug, email, password, return_to, code_challenge);

// The body of the magic-link request and of the passkey start.
struct EmailLogin {
  std::string organisation_slug;
  std::string email;
  std::optional<std::string> return_to;
  std::optional<std::string> code_challenge;
  static Result<EmailLogin, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(EmailLogin, organisation_slug, email, return_to, code_challenge);

struct MagicLinkVerify {
  std::string organisation_slug;
  std::string code;
  static Result<MagicLinkVerify, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(MagicLinkVerify, organisation_slug, code);

struct PasskeyAssertion {
  std::string credential;  // any JSON value, as compact JSON text
  static Result<PasskeyAssertion, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PasskeyAssertion, credential);
constexpr auto json_field_forms(const PasskeyAssertion*) {
  return std::tuple{json::field(&PasskeyAssertion::credential, json::Shape::kJsonText)};
}

struct CodeInput {
  std::string code;
  static Result<CodeInput, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CodeInput, code);

struct StepUpPassword {
  std::string password;
  static Result<StepUpPassword, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(StepUpPassword, password);

struct NativeGrantRequest {
  std::string code_challenge;
  static Result<NativeGrantRequest, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(NativeGrantRequest, code_challenge);

struct NativeTokenRequest {
  std::string code;
  std::string code_verifier;
  static Result<NativeTokenRequest, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(NativeTokenRequest, code, code_verifier);

struct PasswordResetRequest {
  std::string organisation_slug;
  std::string email;
  static Result<PasswordResetRequest, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PasswordResetRequest, organisation_slug, email);

struct PasswordResetCompletion {
  std::string organisation_slug;
  std::string user_id;
  std::string code;
  std::string new_password;
  static Result<PasswordResetCompletion, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PasswordResetCompletion, organisation_slug, user_id, code, new_password);

// What an invitation link was sent for.
enum class InviteKind { kInvite, kVerify };
inline constexpr std::array<std::string_view, 2> kInviteKindWords{"invite", "verify"};
constexpr std::span<const std::string_view> json_enum_words(InviteKind) { return kInviteKindWords; }

struct InviteAccept {
  std::string organisation_slug;
  std::string user_id;
  std::string code;
  InviteKind kind = InviteKind::kInvite;
  [[nodiscard]] bool verify() const { return kind == InviteKind::kVerify; }
  static Result<InviteAccept, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(InviteAccept, organisation_slug, user_id, code, kind);

struct NewPassword {
  std::string password;
  static Result<NewPassword, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(NewPassword, password);

struct PasskeyRegistration {
  std::string passkey_id;
  std::string credential;  // any JSON value, as compact JSON text
  std::string name;
  static Result<PasskeyRegistration, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PasskeyRegistration, passkey_id, credential, name);
constexpr auto json_field_forms(const PasskeyRegistration*) {
  return std::tuple{json::field(&PasskeyRegistration::credential, json::Shape::kJsonText)};
}

}  // namespace ruk::api::auth
