// Sealing the short secrets of sign-in (issuer tokens of sessions, login flows, native grants)
// under the server sealing key, with the record's key as associated data, so a sealed value
// opens only for the record it was sealed for. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::identity {

// Absent stays absent; a sealing failure is an internal fault.
[[nodiscard]] Result<std::optional<std::string>, AuthError> seal_optional_string(
    const IdentityContext& ctx, std::string_view associated_data, const std::optional<std::string>& text);

[[nodiscard]] Result<std::string, AuthError> seal_string(const IdentityContext& ctx, std::string_view associated_data,
                                                         std::string_view text);

// Nothing when absent, not openable with this associated data, or not UTF-8.
[[nodiscard]] std::optional<std::string> open_sealed_string(const IdentityContext& ctx, std::string_view associated_data,
                                                            const std::optional<std::string>& sealed);

}  // namespace ruk::identity
