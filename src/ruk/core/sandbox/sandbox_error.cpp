#include "ruk/core/sandbox/sandbox_error.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/json.hpp"

namespace ruk::sandbox {

SandboxError SandboxError::refused(std::uint16_t status, std::string code, std::string message) {
  return {Refusal{status, std::move(code), std::move(message), std::nullopt, std::nullopt, std::nullopt}};
}

SandboxError SandboxError::refused(std::uint16_t status, std::string code, std::string message,
                                   boost::json::object details) {
  return {Refusal{status, std::move(code), std::move(message), std::nullopt, std::nullopt, std::move(details)}};
}

SandboxError SandboxError::invalid(std::string field, std::string reason, std::string message) {
  return {Refusal{422, "validation_failed", std::move(message), std::move(field), std::move(reason), std::nullopt}};
}

SandboxError SandboxError::invalid(std::string field, std::string reason, std::string message,
                                   boost::json::object details) {
  return {Refusal{422, "validation_failed", std::move(message), std::move(field), std::move(reason),
                  std::move(details)}};
}

std::string SandboxError::code() const {
  if (const auto* r = as<Refusal>()) return r->code;
  if (const auto* s = as<store::StoreError>()) {
    if (s->is_conflict()) return "conflict";
    return s->is_transient() ? "unavailable" : "internal";
  }
  return "internal";
}

std::uint16_t SandboxError::status() const {
  if (const auto* r = as<Refusal>()) return r->status;
  if (const auto* s = as<store::StoreError>()) {
    if (s->is_conflict()) return 409;
    return s->is_transient() ? 503 : 500;
  }
  return 500;
}

std::string SandboxError::message() const {
  if (const auto* r = as<Refusal>()) return r->message;
  if (const auto* s = as<store::StoreError>()) return s->message();
  return std::get<InternalFault>(value).cause;
}

std::string quoted(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

SandboxError sandbox_unavailable_error(std::string_view reason) {
  boost::json::object details;
  details["reason"] = reason;
  return SandboxError::refused(503, "sandbox_unavailable", "code execution is unavailable on this installation",
                               std::move(details));
}

SandboxError size_unavailable_error(std::string_view requested, std::span<const std::string> offered) {
  std::string names;
  boost::json::array enabled;
  for (const auto& name : offered) {
    if (!names.empty()) names += ", ";
    names += name;
    enabled.emplace_back(name);
  }
  boost::json::object details;
  details["tier"] = requested;
  details["enabled_tiers"] = std::move(enabled);
  return SandboxError::refused(
      422, "sandbox_tier_unavailable",
      fmt::format("this installation doesn't offer the {} run size; it offers {}", requested, names),
      std::move(details));
}

SandboxError sandbox_busy_error(BusyKind kind, std::uint64_t limit) {
  const bool session = kind == BusyKind::kSession;
  boost::json::object details;
  details["kind"] = session ? "session" : "app";
  details["limit"] = limit;
  return SandboxError::refused(
      429, "sandbox_busy",
      fmt::format("the organisation already has {} code {} running", limit, session ? "sandbox sessions" : "apps"),
      std::move(details));
}

SandboxError environment_not_found_error(std::string_view name) {
  return SandboxError::refused(404, "environment_not_found", "there is no sandbox environment named " + quoted(name));
}

SandboxError environment_name_taken_error(std::string_view name) {
  return SandboxError::refused(409, "environment_name_taken", "an environment named " + quoted(name) + " exists already");
}

SandboxError environment_without_version_error(std::string_view name) {
  return SandboxError::refused(409, "environment_not_ready", "the environment " + quoted(name) + " has no ready version");
}

SandboxError environment_not_allowed_error(std::string_view name) {
  return SandboxError::refused(403, "environment_not_allowed",
                               "the environment " + quoted(name) + " isn't available in this space");
}

SandboxError local_organisation_refusal() {
  return SandboxError::refused(422, "unsupported",
                               "the Local organisation runs no sandboxes, so it has no sandbox environments");
}

SandboxError environment_changed_error() {
  return SandboxError::refused(409, "conflict",
                               "the environment changed or was deleted while this was saved; reload it and try again");
}

SandboxError too_many_error(std::string_view field, std::uint64_t max) {
  boost::json::object details;
  details["max"] = max;
  return SandboxError::invalid(std::string(field), "too_many", fmt::format("{} holds at most {} entries", field, max),
                               std::move(details));
}

}  // namespace ruk::sandbox
