// SpaceError: why an operation of organisations, spaces and members did not complete, as one of
// six plain values: something is missing (404 "not_found"), a refusal the area names with its
// status, code and message, a refused input (422 "validation_failed"), a store failure, the
// identity provider's own error, or an internal fault whose cause is only logged. The API layer
// maps it to its answer once, at the edge. Value types; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "ruk/core/identity/identity_error.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::domain {

// One member of an error's `details` object: a number ("max"), a text ("value", "role") or a
// list of texts ("group_ids", "methods").
struct ErrorDetail {
  std::string key;
  std::variant<std::int64_t, std::string, std::vector<std::string>> value;
  friend bool operator==(const ErrorDetail&, const ErrorDetail&) = default;
};

// 404 "not_found": the noun followed by " not found".
struct NotFound {
  std::string noun;
  friend bool operator==(const NotFound&, const NotFound&) = default;
};

struct Refusal {
  std::uint16_t status = 409;
  std::string code;
  std::string message;
  std::vector<ErrorDetail> details;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// 422 "validation_failed" for `field` with a machine `reason` (both may be empty).
struct InvalidInput {
  std::string field;
  std::string reason;
  std::string message;
  std::vector<ErrorDetail> details;
  friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
};

// 500 "internal" "an internal error occurred"; the cause is for the log only.
struct InternalFault {
  std::string cause;
  friend bool operator==(const InternalFault&, const InternalFault&) = default;
};

struct SpaceError {
  std::variant<NotFound, Refusal, InvalidInput, store::StoreError, identity::IdentityError, InternalFault> value;

  [[nodiscard]] static SpaceError not_found(std::string noun) { return {NotFound{std::move(noun)}}; }
  [[nodiscard]] static SpaceError from_store(store::StoreError error) { return {std::move(error)}; }
  [[nodiscard]] static SpaceError refused(std::uint16_t status, std::string code, std::string message,
                                          std::vector<ErrorDetail> details = {}) {
    return {Refusal{status, std::move(code), std::move(message), std::move(details)}};
  }
  [[nodiscard]] static SpaceError invalid(std::string field, std::string reason, std::string message,
                                          std::vector<ErrorDetail> details = {}) {
    return {InvalidInput{std::move(field), std::move(reason), std::move(message), std::move(details)}};
  }
  [[nodiscard]] static SpaceError identity(identity::IdentityError error) { return {std::move(error)}; }
  [[nodiscard]] static SpaceError internal(std::string cause) { return {InternalFault{std::move(cause)}}; }

  template <class T>
  [[nodiscard]] const T* as() const {
    return std::get_if<T>(&value);
  }
  // The refusal's code, "not_found", "validation_failed", ... as the client will see it; for a store
  // or identity error the empty text (their mapping decides).
  [[nodiscard]] std::string code() const;
  // A short description for the log: "organisation not found", the refusal's or the store's message.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const SpaceError&, const SpaceError&) = default;
};

template <class T>
using SpaceResult = Result<T, SpaceError>;

// Store failures become the area's error; the domain's call sites stay one line.
template <class T>
[[nodiscard]] SpaceResult<T> from_store(store::StoreResult<T>&& result) {
  if (!result) return fail(SpaceError::from_store(std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace ruk::domain
