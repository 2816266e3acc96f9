// The request bodies of the sign-in API: every field listed, unknown fields refused, read by the
// JSON body extractor. Value types.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"

namespace ruk::api::auth {

struct PasswordLogin {
  static constexpr std::string_view kTypeName = "struct PasswordLogin";
  static constexpr std::array<std::string_view, 5> kFields{"organisation_slug", "email", "password", "return_to",
                                                           "code_challenge"};
  std::string organisation_slug;
  std::string email;
  std::string password;
  std::optional<std::string> return_to;
  std::optional<std::string> code_challenge;
  static Result<PasswordLogin, std::string> from_json(const boost::json::value& v);
};

// The body of the magic-link request and of the passkey start.
struct EmailLogin {
  static constexpr std::string_view kTypeName = "struct EmailLogin";
  static constexpr std::array<std::string_view, 4> kFields{"organisation_slug", "email", "return_to", "code_challenge"};
  std::string organisation_slug;
  std::string email;
  std::optional<std::string> return_to;
  std::optional<std::string> code_challenge;
  static Result<EmailLogin, std::string> from_json(const boost::json::value& v);
};

struct MagicLinkVerify {
  static constexpr std::string_view kTypeName = "struct MagicLinkVerify";
  static constexpr std::array<std::string_view, 2> kFields{"organisation_slug", "code"};
  std::string organisation_slug;
  std::string code;
  static Result<MagicLinkVerify, std::string> from_json(const boost::json::value& v);
};

struct PasskeyAssertion {
  static constexpr std::string_view kTypeName = "struct PasskeyAssertion";
  static constexpr std::array<std::string_view, 1> kFields{"credential"};
  std::string credential_json;
  static Result<PasskeyAssertion, std::string> from_json(const boost::json::value& v);
};

struct CodeInput {
  static constexpr std::string_view kTypeName = "struct CodeInput";
  static constexpr std::array<std::string_view, 1> kFields{"code"};
  std::string code;
  static Result<CodeInput, std::string> from_json(const boost::json::value& v);
};

struct StepUpPassword {
  static constexpr std::string_view kTypeName = "struct StepUpPassword";
  static constexpr std::array<std::string_view, 1> kFields{"password"};
  std::string password;
  static Result<StepUpPassword, std::string> from_json(const boost::json::value& v);
};

struct NativeGrantRequest {
  static constexpr std::string_view kTypeName = "struct NativeGrantRequest";
  static constexpr std::array<std::string_view, 1> kFields{"code_challenge"};
  std::string code_challenge;
  static Result<NativeGrantRequest, std::string> from_json(const boost::json::value& v);
};

struct NativeTokenRequest {
  static constexpr std::string_view kTypeName = "struct NativeTokenRequest";
  static constexpr std::array<std::string_view, 2> kFields{"code", "code_verifier"};
  std::string code;
  std::string code_verifier;
  static Result<NativeTokenRequest, std::string> from_json(const boost::json::value& v);
};

struct PasswordResetRequest {
  static constexpr std::string_view kTypeName = "struct PasswordResetRequest";
  static constexpr std::array<std::string_view, 2> kFields{"organisation_slug", "email"};
  std::string organisation_slug;
  std::string email;
  static Result<PasswordResetRequest, std::string> from_json(const boost::json::value& v);
};

struct PasswordResetCompletion {
  static constexpr std::string_view kTypeName = "struct PasswordResetCompletion";
  static constexpr std::array<std::string_view, 4> kFields{"organisation_slug", "user_id", "code", "new_password"};
  std::string organisation_slug;
  std::string user_id;
  std::string code;
  std::string new_password;
  static Result<PasswordResetCompletion, std::string> from_json(const boost::json::value& v);
};

struct InviteAccept {
  static constexpr std::string_view kTypeName = "struct InviteAccept";
  static constexpr std::array<std::string_view, 4> kFields{"organisation_slug", "user_id", "code", "kind"};
  std::string organisation_slug;
  std::string user_id;
  std::string code;
  bool verify = false;  // kind "verify"; "invite" otherwise
  static Result<InviteAccept, std::string> from_json(const boost::json::value& v);
};

struct NewPassword {
  static constexpr std::string_view kTypeName = "struct NewPassword";
  static constexpr std::array<std::string_view, 1> kFields{"password"};
  std::string password;
  static Result<NewPassword, std::string> from_json(const boost::json::value& v);
};

struct PasskeyRegistration {
  static constexpr std::string_view kTypeName = "struct PasskeyRegistration";
  static constexpr std::array<std::string_view, 3> kFields{"passkey_id", "credential", "name"};
  std::string passkey_id;
  std::string credential_json;
  std::string name;
  static Result<PasskeyRegistration, std::string> from_json(const boost::json::value& v);
};

}  // namespace ruk::api::auth
