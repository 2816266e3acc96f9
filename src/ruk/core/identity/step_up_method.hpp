// The ways a person can confirm it's them again before a sensitive operation. A value type.
#pragma once

#include <string_view>

namespace ruk::identity {

enum class StepUpMethod { kPassword, kPasskey, kTotp, kIssuer };

// "password", "passkey", "totp" or "issuer".
[[nodiscard]] std::string_view step_up_method_text(StepUpMethod method);

}  // namespace ruk::identity
