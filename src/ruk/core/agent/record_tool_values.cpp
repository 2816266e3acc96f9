#include "ruk/core/agent/record_tool_values.hpp"

#include <fmt/format.h>

#include "ruk/base/time.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::agent {
namespace bj = boost::json;
namespace {

keys::ValidationFailure body_refusal(std::string reason, std::string message) {
  return keys::ValidationFailure{"body", std::move(reason), std::move(message), std::nullopt, std::nullopt};
}

std::string_view actor_type_word(store::ActorType type) {
  return json_enum_words(type)[static_cast<std::size_t>(type)];
}

}  // namespace

Result<std::string, keys::ValidationFailure> validate_comment_body(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::unexpected(body_refusal("required", "body must not be empty"));
  if (count_code_points(trimmed) > kCommentBodyCharacters) {
    auto refusal = body_refusal("too_long", fmt::format("body must be at most {} characters", kCommentBodyCharacters));
    refusal.max = static_cast<std::int64_t>(kCommentBodyCharacters);
    return std::unexpected(std::move(refusal));
  }
  // Tab, line feed and carriage return are the only control characters a comment may hold.
  std::string without_allowed(trimmed);
  for (char& c : without_allowed)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  if (has_control_characters(without_allowed))
    return std::unexpected(body_refusal("control_characters", "body must not contain control characters"));
  return std::string(trimmed);
}

bj::object github_comment_job_payload(std::string_view organisation_id, std::string_view workspace_id,
                                      std::string_view collection_id, std::string_view record_id,
                                      std::string_view comment_id) {
  return bj::object{{"collection_id", collection_id}, {"comment_id", comment_id}, {"organisation_id", organisation_id},
                    {"record_id", record_id},         {"workspace_id", workspace_id}};
}

bj::object record_origin_json(const store::RecordOrigin& origin) {
  return bj::object{{"ask_id", origin.ask_id}, {"index", origin.index}, {"kind", "ask"}, {"run_id", origin.run_id}};
}

bj::array record_comments_json(const std::vector<store::StoredComment>& comments) {
  bj::array out;
  for (const auto& c : comments) {
    bj::object o;
    o["author"] = bj::object{{"id", c.author.id}, {"type", actor_type_word(c.author.type)}};
    o["body"] = c.body;
    o["created_at"] = format_rfc3339(c.created_at);
    if (c.failure) o["failure"] = *c.failure;
    o["id"] = c.id;
    if (c.pending) o["pending"] = true;
    o["record_id"] = c.record_id;
    if (c.remote_url) o["remote_url"] = *c.remote_url;
    if (c.waiting) o["waiting"] = *c.waiting;
    out.push_back(std::move(o));
  }
  return out;
}

bj::value shorten_value(const bj::value& value) {
  if (!value.is_string()) return value;
  const std::string_view text = value.get_string();
  if (count_code_points(text) <= kShortValueCharacters) return value;
  return bj::value(first_code_points(text, kShortValueCharacters) + "\xE2\x80\xA6");
}

ToolOutcome record_change_result(bj::value record, std::string summary) {
  ToolOutcome outcome = tool_result_from_value(std::move(record), false, std::move(summary));
  outcome.invalidates = {InvalidatedResource::kRecords};
  return outcome;
}

ToolOutcome record_error_result(const keys::ValidationFailure& failure) {
  if (failure.field.empty()) return tool_error_result(failure.reason, failure.message);
  return tool_error_result(failure.reason, fmt::format("{}: {}", failure.field, failure.message));
}

}  // namespace ruk::agent
