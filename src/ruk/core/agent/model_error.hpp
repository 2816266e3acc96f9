// The error of one model provider call: its kinds, the text people see, the machine code the turn
// reports, and how an HTTP error answer of the provider becomes one. Pure functions; safe from any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruk::agent {

struct ModelError {
  enum class Kind : std::uint8_t {
    kRateLimited,
    kOverloaded,
    kInvalidRequest,
    kContextTooLong,
    kAuthFailed,
    kSpendLimit,
    kModelUnavailable,
    kApi,
    kNetwork,
    kStream,
    kUnavailable,
    kDetailed,
  };
  Kind kind = Kind::kApi;
  // The provider's (or the transport's) message, for the kinds that carry one.
  std::string message;
  // The HTTP status of kApi.
  std::uint16_t status = 0;
  // For kDetailed: the kind of the error it explains (its code is that kind's).
  Kind inner = Kind::kApi;

  [[nodiscard]] static ModelError of(Kind kind, std::string message = {}) { return {kind, std::move(message), 0, kind}; }
  [[nodiscard]] static ModelError api(std::string message, std::uint16_t status) {
    return {Kind::kApi, std::move(message), status, Kind::kApi};
  }
  [[nodiscard]] static ModelError network(std::string message) { return of(Kind::kNetwork, std::move(message)); }
  [[nodiscard]] static ModelError stream(std::string message) { return of(Kind::kStream, std::move(message)); }
  [[nodiscard]] static ModelError unavailable(std::string message) { return of(Kind::kUnavailable, std::move(message)); }
  [[nodiscard]] static ModelError detailed(std::string message, Kind inner) {
    return {Kind::kDetailed, std::move(message), 0, inner};
  }
  friend bool operator==(const ModelError&, const ModelError&) = default;
};

// What people read: "rate limited by the model provider", "stream error: {message}", ...
[[nodiscard]] std::string model_error_text(const ModelError& error);

// "rate_limited", "overloaded", "provider_request_rejected", ...; kDetailed gives its inner code.
[[nodiscard]] std::string_view provider_error_code(const ModelError& error);

// "model_unavailable", "provider_auth_failed" and "provider_request_rejected".
[[nodiscard]] bool is_fatal_model_error_code(std::string_view code);

// The provider says a spend or credit limit was reached.
[[nodiscard]] bool is_billing_limit_error(std::string_view error_type, std::string_view message);

// The error of a non-2xx answer, from its status and its body read as text.
[[nodiscard]] ModelError model_error_from_response(std::uint16_t status, std::string_view text);

// The trimmed text when it is 1 to 128 bytes of ASCII letters, digits, "-", ".", ":" and "_".
[[nodiscard]] std::optional<std::string> plain_token(std::string_view text);

// The detailed form of a fatal error: "anthropic answered {status}", the provider's error type when
// it is a plain token, and the provider's message through the redaction. `amzn_error_type` is the
// `x-amzn-errortype` header's value, when the answer had one.
[[nodiscard]] ModelError detailed_model_error(const ModelError& error, std::uint16_t status,
                                              std::optional<std::string_view> amzn_error_type, std::string_view body);

// The provider's own wording made fit to show: quoted passages, addresses and long numbers masked,
// cut to 400 characters.
[[nodiscard]] std::string redact_provider_text(std::string_view text);

// The wait a `Retry-After` value asks for (decimal seconds, at most 30), or none when the value is
// not a finite, non-negative number of visible ASCII.
[[nodiscard]] std::optional<std::chrono::nanoseconds> retry_after_delay(std::string_view value);

}  // namespace ruk::agent
