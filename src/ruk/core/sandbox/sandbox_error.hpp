// SandboxError: why an operation of sandbox environments, builds, sessions or code execution did
// not complete: a refusal the area words itself (status, code, message and the optional field,
// reason and details of its error body), a store failure, or an internal fault whose cause is
// only logged. The API layer maps it once, at the edge. Value types; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::sandbox {

struct Refusal {
  std::uint16_t status = 409;
  std::string code;
  std::string message;
  std::optional<std::string> field;
  std::optional<std::string> reason;
  std::optional<boost::json::object> details;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// 500 "internal" "an internal error occurred"; the cause is for the log only.
struct InternalFault {
  std::string cause;
  friend bool operator==(const InternalFault&, const InternalFault&) = default;
};

struct SandboxError {
  std::variant<Refusal, store::StoreError, InternalFault> value;

  [[nodiscard]] static SandboxError refused(std::uint16_t status, std::string code, std::string message);
  [[nodiscard]] static SandboxError refused(std::uint16_t status, std::string code, std::string message,
                                            boost::json::object details);
  // 422 "validation_failed" naming the field and a machine reason.
  [[nodiscard]] static SandboxError invalid(std::string field, std::string reason, std::string message);
  [[nodiscard]] static SandboxError invalid(std::string field, std::string reason, std::string message,
                                            boost::json::object details);
  [[nodiscard]] static SandboxError from_store(store::StoreError error) { return {std::move(error)}; }
  [[nodiscard]] static SandboxError internal(std::string cause) { return {InternalFault{std::move(cause)}}; }

  template <class T>
  [[nodiscard]] const T* as() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  [[nodiscard]] T* as() {
    return std::get_if<T>(&value);
  }
  // The code the client will see: the refusal's, "internal", or for a store error its mapping's
  // ("conflict", "unavailable", "internal").
  [[nodiscard]] std::string code() const;
  // The refusal's status, 500 for an internal fault, the mapped status of a store error.
  [[nodiscard]] std::uint16_t status() const;
  // For the log.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const SandboxError&, const SandboxError&) = default;
};

template <class T>
using SandboxResult = Result<T, SandboxError>;

// Store failures become the area's error; call sites stay one line.
template <class T>
[[nodiscard]] SandboxResult<T> from_store(store::StoreResult<T>&& result) {
  if (!result) return fail(SandboxError::from_store(std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// A text between double quotes with quotes, backslashes and control characters escaped, as
// messages name environments: "py\"thon" for py"thon.
[[nodiscard]] std::string quoted(std::string_view text);

// ---- the refusals several operations share

// 503 "sandbox_unavailable" "code execution is unavailable on this installation", {"reason": ...}.
[[nodiscard]] SandboxError sandbox_unavailable_error(std::string_view reason);
// 422 "sandbox_tier_unavailable": the requested size is not among those offered.
[[nodiscard]] SandboxError size_unavailable_error(std::string_view requested, std::span<const std::string> offered);
enum class BusyKind { kSession, kApp };
// 429 "sandbox_busy": the organisation's limit of concurrent sessions or apps.
[[nodiscard]] SandboxError sandbox_busy_error(BusyKind kind, std::uint64_t limit);
// 404 "environment_not_found" "there is no sandbox environment named \"...\"".
[[nodiscard]] SandboxError environment_not_found_error(std::string_view name);
// 409 "environment_name_taken" "an environment named \"...\" exists already".
[[nodiscard]] SandboxError environment_name_taken_error(std::string_view name);
// 409 "environment_not_ready" "the environment \"...\" has no ready version".
[[nodiscard]] SandboxError environment_without_version_error(std::string_view name);
// 403 "environment_not_allowed" "the environment \"...\" isn't available in this space".
[[nodiscard]] SandboxError environment_not_allowed_error(std::string_view name);
// 422 "unsupported": the Local organisation has no organisation environments.
[[nodiscard]] SandboxError local_organisation_refusal();
// 409 "conflict": a guarded environment write found it changed or gone.
[[nodiscard]] SandboxError environment_changed_error();
// 422 "validation_failed" "{field} holds at most {max} entries", details {"max": max}.
[[nodiscard]] SandboxError too_many_error(std::string_view field, std::uint64_t max);

}  // namespace ruk::sandbox
