// IdentityError: the failure of every identity provider operation, in eleven kinds.
// A plain value; safe to use from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ruk::identity {

// Why the organisation's sign-in policy refused an attempt; also the refusal's error code.
enum class PolicyReason : std::uint8_t { kNoCredential = 0, kMethodDisabled = 1, kSsoEnforced = 2, kMissingSecondFactor = 3 };

[[nodiscard]] std::string_view policy_reason_text(PolicyReason reason);

struct IdentityError {
  enum class Kind {
    kInvalidCredentials,
    kLinkInvalid,
    kUserDeactivated,
    kCredentialsRejected,
    kPolicyDenied,
    kNoPasskey,
    kEmailTaken,
    kNotFound,
    kRejected,
    kUnsupported,
    kUnavailable,
  };

  Kind kind = Kind::kUnavailable;
  PolicyReason reason = PolicyReason::kNoCredential;  // kPolicyDenied only
  // kRejected: the provider's explanation; kUnavailable: the underlying error, for logs only.
  std::string message;
  // kUnsupported: the feature's name.
  std::string_view feature;

  [[nodiscard]] static IdentityError of(Kind kind) {
    IdentityError e;
    e.kind = kind;
    return e;
  }
  [[nodiscard]] static IdentityError policy_denied(PolicyReason reason) {
    IdentityError e = of(Kind::kPolicyDenied);
    e.reason = reason;
    return e;
  }
  [[nodiscard]] static IdentityError rejected(std::string message) {
    IdentityError e = of(Kind::kRejected);
    e.message = std::move(message);
    return e;
  }
  [[nodiscard]] static IdentityError unsupported(std::string_view feature) {
    IdentityError e = of(Kind::kUnsupported);
    e.feature = feature;
    return e;
  }
  [[nodiscard]] static IdentityError unavailable(std::string cause) {
    IdentityError e = of(Kind::kUnavailable);
    e.message = std::move(cause);
    return e;
  }

  friend bool operator==(const IdentityError&, const IdentityError&) = default;
};

}  // namespace ruk::identity
