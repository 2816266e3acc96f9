#include "ruk/core/sandbox/session_messages.hpp"

#include <array>
#include <limits>
#include <span>

#include <boost/json.hpp>
#include <fmt/format.h>

#include "ruk/base/json.hpp"

namespace ruk::sandbox {
namespace {

namespace bj = boost::json;

// The members of an object by key, or of an array by position in `keys`.
Result<std::vector<const bj::value*>, std::string> members_of(const bj::value& v, std::span<const std::string_view> keys,
                                                              std::string_view type) {
  std::vector<const bj::value*> out(keys.size(), nullptr);
  if (v.is_object()) {
    for (std::size_t i = 0; i < keys.size(); ++i) out[i] = v.get_object().if_contains(keys[i]);
    return out;
  }
  if (v.is_array()) {
    const auto& items = v.get_array();
    if (items.size() > keys.size())
      return fail(fmt::format("invalid length {}, expected fewer elements in array", items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) out[i] = &items[i];
    return out;
  }
  return fail(fmt::format("invalid type: expected struct {}", type));
}

Result<bj::value, std::string> one_value(std::string_view bytes) {
  auto parsed = json::parse(bytes);  // one value, white space around it, no key twice
  if (!parsed) return fail(parsed.error().message);
  return std::move(*parsed);
}

Result<std::string, std::string> text_of(const bj::value* v, std::string_view key) {
  if (v == nullptr) return fail(fmt::format("missing field `{}`", key));
  if (!v->is_string()) return fail(fmt::format("{}: invalid type, expected a string", key));
  return std::string(v->get_string());
}

Result<bool, std::string> flag_of(const bj::value* v, std::string_view key, std::optional<bool> absent) {
  if (v == nullptr || (v->is_null() && absent)) {
    if (absent) return *absent;
    return fail(fmt::format("missing field `{}`", key));
  }
  if (!v->is_bool()) return fail(fmt::format("{}: invalid type, expected a boolean", key));
  return v->get_bool();
}

Result<std::optional<std::string>, std::string> optional_text(const bj::value* v, std::string_view key) {
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail(fmt::format("{}: invalid type, expected a string", key));
  return std::optional<std::string>(std::string(v->get_string()));
}

bool is_size_name(std::string_view name) {
  if (name.empty() || name.size() > 16 || name.front() < 'a' || name.front() > 'z') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

constexpr std::array<std::string_view, 7> kRequestKinds = {"bash", "edit", "load", "interrupt", "stop", "app_log",
                                                           "app_tool"};

}  // namespace

std::string session_subject(std::string_view session_key, SessionRequest kind) {
  return fmt::format("ruk.sandbox.v1.session.{}.{}", session_key, kRequestKinds[static_cast<std::size_t>(kind)]);
}

Result<ProgressChunk, std::string> parse_progress_chunk(std::string_view bytes) {
  static constexpr std::array<std::string_view, 2> kKeys = {"stream", "data"};
  const bj::value v = RUK_TRY(one_value(bytes));
  const auto m = RUK_TRY(members_of(v, kKeys, "ProgressChunk"));
  return ProgressChunk{RUK_TRY(text_of(m[0], "stream")), RUK_TRY(text_of(m[1], "data"))};
}

Result<SessionReply, std::string> parse_session_reply(std::string_view bytes) {
  static constexpr std::array<std::string_view, 12> kKeys = {"output", "is_error", "exit_code", "timed_out",
                                                             "truncated", "restarted", "gone", "error_code",
                                                             "saved", "pending", "result", "dispatched"};
  const bj::value v = RUK_TRY(one_value(bytes));
  const auto m = RUK_TRY(members_of(v, kKeys, "SessionReply"));
  SessionReply reply;
  reply.output = RUK_TRY(text_of(m[0], "output"));
  reply.is_error = RUK_TRY(flag_of(m[1], "is_error", std::nullopt));
  if (m[2] != nullptr && !m[2]->is_null()) {
    const bool fits = (m[2]->is_int64() && m[2]->get_int64() >= std::numeric_limits<std::int32_t>::min() &&
                       m[2]->get_int64() <= std::numeric_limits<std::int32_t>::max()) ||
                      (m[2]->is_uint64() && m[2]->get_uint64() <= std::numeric_limits<std::int32_t>::max());
    if (!fits) return fail(std::string("exit_code: invalid value, expected i32"));
    reply.exit_code = static_cast<std::int32_t>(m[2]->to_number<std::int64_t>());
  }
  reply.timed_out = RUK_TRY(flag_of(m[3], "timed_out", false));
  reply.truncated = RUK_TRY(flag_of(m[4], "truncated", false));
  reply.restarted = RUK_TRY(flag_of(m[5], "restarted", false));
  reply.gone = RUK_TRY(optional_text(m[6], "gone"));
  reply.error_code = RUK_TRY(optional_text(m[7], "error_code"));
  if (m[8] != nullptr && !m[8]->is_null()) reply.saved = *m[8];
  if (m[9] != nullptr && !m[9]->is_null()) reply.pending = *m[9];
  if (m[10] != nullptr && !m[10]->is_null()) reply.result = *m[10];
  reply.dispatched = RUK_TRY(flag_of(m[11], "dispatched", false));
  return reply;
}

Result<std::optional<std::string>, std::string> parse_stored_tier(std::string_view bytes) {
  static constexpr std::array<std::string_view, 1> kKeys = {"tier"};
  const bj::value v = RUK_TRY(one_value(bytes));
  const auto m = RUK_TRY(members_of(v, kKeys, "Stored"));
  auto tier = RUK_TRY(optional_text(m[0], "tier"));
  if (tier && !is_size_name(*tier)) return fail(fmt::format("tier: \"{}\" is not a size name", *tier));
  return tier;
}

std::optional<SandboxError> environment_error(std::string_view code, const std::optional<std::string>& environment) {
  const std::string name = quoted(environment.value_or(""));
  if (code == "environment_not_found")
    return SandboxError::refused(404, std::string(code), "there is no sandbox environment named " + name);
  if (code == "environment_not_ready")
    return SandboxError::refused(409, std::string(code), "the environment " + name + " has no ready version");
  if (code == "environment_not_allowed")
    return SandboxError::refused(403, std::string(code), "the environment " + name + " isn't available in this space");
  return std::nullopt;
}

std::string display_path(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return "/" + std::string(path);
}

}  // namespace ruk::sandbox
