// Sorting the model provider's unsuccessful replies into the kinds an agent turn reports.
// Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ruk::jobs {

enum class ProviderErrorKindTag : std::uint8_t {
  kRateLimited,
  kOverloaded,
  kInvalidRequest,   // carries message
  kContextTooLong,
  kUnauthorized,
  kModelNotFound,    // carries message
  kOther,            // carries status and message
};

struct ProviderErrorKind {
  ProviderErrorKindTag kind = ProviderErrorKindTag::kOther;
  std::uint16_t status = 0;  // only for kOther
  std::string message;       // only for kInvalidRequest, kModelNotFound and kOther
  friend bool operator==(const ProviderErrorKind&, const ProviderErrorKind&) = default;
};

// The message is the body's error.message when the body is such JSON, else the body cut to its
// first 500 characters.
[[nodiscard]] ProviderErrorKind classify_provider_error(std::uint16_t status, std::string_view body);

}  // namespace ruk::jobs
