#include "ruk/core/agent/reply_stream.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>

#include <boost/json/object.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

struct ReplyBlock {
  bj::value block;
  std::string raw_input;
  std::chrono::steady_clock::time_point started;
};

void append_to_text_field(bj::value& block, std::string_view key, std::string_view text) {
  auto* o = block.if_object();
  if (!o) return;
  auto* member = o->if_contains(key);
  if (member && member->is_string()) {
    member->get_string().append(text);
  } else {
    (*o)[key] = text;
  }
}

std::string_view type_of(const bj::value& block) {
  const auto* o = block.if_object();
  const auto* t = o ? o->if_contains("type") : nullptr;
  return t && t->is_string() ? std::string_view(t->get_string()) : std::string_view();
}

bool blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

std::optional<std::string> thinking_text_of_block(const bj::value& block, std::string_view delta) {
  if (blank(delta)) return std::nullopt;
  const auto* o = block.if_object();
  const auto* thinking = o ? o->if_contains("thinking") : nullptr;
  if (!thinking || !thinking->is_string()) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(thinking->get_string());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

void finish_block(ReplyBlock& entry, bj::array& reply_parts, bj::array& reply_thinking) {
  const std::string type(type_of(entry.block));  // a copy: setting the input may move the members
  auto* o = entry.block.if_object();
  if (type == "tool_use" && o) {
    bj::value input;
    if (!blank(entry.raw_input)) {
      auto parsed = json::parse(entry.raw_input);
      if (parsed && parsed->is_object()) {
        input = std::move(*parsed);
      } else {
        input = bj::object{{"INVALID_JSON", entry.raw_input}};
      }
    } else if (const auto* existing = o->if_contains("input"); existing && existing->is_object()) {
      input = *existing;
    } else {
      input = bj::object{};
    }
    (*o)["input"] = std::move(input);
    entry.raw_input.clear();
  }
  if ((type == "thinking" || type == "reasoning") && o) {
    const auto* thinking = o->if_contains("thinking");
    if (thinking && thinking->is_string() && !blank(thinking->get_string())) {
      const auto elapsed = std::chrono::steady_clock::now() - entry.started;
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
      const auto parts = reply_parts.size();
      reply_thinking.push_back(bj::object{
          {"text", trim_unicode_whitespace(thinking->get_string())},
          {"before_part", parts > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                            : static_cast<std::uint32_t>(parts)},
          {"duration_ms", static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0))}});
    }
  }
}

}  // namespace

TurnError cancelled_error() { return TurnError{"The run was stopped.", "cancelled"}; }

TurnError turn_error_from_provider_error(const ModelError& error) {
  const std::string code(provider_error_code(error));
  using Kind = ModelError::Kind;
  if (error.kind == Kind::kSpendLimit || error.kind == Kind::kApi) {
    // The provider's own wording inside these reaches people only redacted; the fixed text stays.
    // (A stream error holds the provider's words only when an error event gave them, and the
    // decoder redacts those.)
    ModelError shown = error;
    shown.message = redact_provider_text(error.message);
    return TurnError{model_error_text(shown), code};
  }
  std::string message = model_error_text(error);
  if (error.kind != Kind::kDetailed && is_fatal_model_error_code(code)) message = redact_provider_text(message);
  return TurnError{std::move(message), code};
}

void append_reply_text(bj::array& reply_parts, const bj::array& reply_thinking, std::string_view text) {
  if (!reply_parts.empty() && type_of(reply_parts.back()) == "text") {
    bool thinking_at_end = false;
    if (!reply_thinking.empty()) {
      const auto* before = reply_thinking.back().as_object().if_contains("before_part");
      thinking_at_end = before && before->to_number<std::uint64_t>() == reply_parts.size();
    }
    if (!thinking_at_end) {
      append_to_text_field(reply_parts.back(), "text", text);
      return;
    }
  }
  reply_parts.push_back(bj::object{{"type", "text"}, {"text", text}});
}

std::vector<ToolUse> tool_calls_of_message(const bj::array& content) {
  std::vector<ToolUse> calls;
  for (const auto& block : content) {
    if (type_of(block) != "tool_use") continue;
    const auto& o = block.as_object();
    const auto text = [&](std::string_view key) {
      const auto* v = o.if_contains(key);
      return v && v->is_string() ? std::string(v->get_string()) : std::string();
    };
    ToolUse call{text("id"), text("name"), nullptr, std::nullopt};
    if (const auto* input = o.if_contains("input")) call.input = *input;
    if (const auto* object = call.input.if_object(); object && object->size() == 1) {
      const auto* raw = object->if_contains("INVALID_JSON");
      if (raw && raw->is_string()) {
        call.invalid_json = std::string(raw->get_string());
        call.input = nullptr;
      }
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

IterationOutcome read_reply_stream(ProviderEventStream& stream, std::stop_token cancel, bj::array& reply_parts,
                                   bj::array& reply_thinking, const RunEvents& events) {
  std::map<std::uint64_t, ReplyBlock> blocks;
  std::optional<std::string> stop_reason;
  while (true) {
    auto item = stream.next(cancel);
    if (cancel.stop_requested()) return fail(cancelled_error());
    if (!item) {
      return fail(turn_error_from_provider_error(ModelError::stream("the stream ended before message_stop")));
    }
    if (!*item) return fail(turn_error_from_provider_error(item->error()));
    StreamEvent& event = **item;

    if (auto* start = std::get_if<ContentBlockStart>(&event)) {
      blocks[start->index] = ReplyBlock{std::move(start->content_block), {}, std::chrono::steady_clock::now()};
    } else if (auto* delta = std::get_if<ContentBlockDelta>(&event)) {
      auto found = blocks.find(delta->index);
      if (found == blocks.end()) continue;
      ReplyBlock& entry = found->second;
      if (auto* text = std::get_if<TextDelta>(&delta->delta)) {
        append_to_text_field(entry.block, "text", text->text);
        append_reply_text(reply_parts, reply_thinking, text->text);
        events.send(AgentTextDelta{text->text});
      } else if (auto* thinking = std::get_if<ThinkingDelta>(&delta->delta)) {
        append_to_text_field(entry.block, "thinking", thinking->thinking);
        if (auto shown = thinking_text_of_block(entry.block, thinking->thinking)) events.send(AgentThinking{*shown});
      } else if (auto* signature = std::get_if<SignatureDelta>(&delta->delta)) {
        append_to_text_field(entry.block, "signature", signature->signature);
      } else if (auto* json = std::get_if<InputJsonDelta>(&delta->delta)) {
        entry.raw_input += json->partial_json;
      } else if (auto* compaction = std::get_if<CompactionDelta>(&delta->delta)) {
        if (auto* o = entry.block.if_object()) {
          if (compaction->content) {
            (*o)["content"] = *compaction->content;
          } else {
            (*o)["content"] = nullptr;
          }
        }
      } else if (auto* reasoning = std::get_if<ReasoningData>(&delta->delta)) {
        if (auto* o = entry.block.if_object()) (*o)["data"] = std::move(reasoning->data);
      }
    } else if (auto* stop = std::get_if<ContentBlockStop>(&event)) {
      if (auto found = blocks.find(stop->index); found != blocks.end())
        finish_block(found->second, reply_parts, reply_thinking);
    } else if (auto* message_delta = std::get_if<MessageDelta>(&event)) {
      if (message_delta->stop_reason) stop_reason = message_delta->stop_reason;
    } else if (std::holds_alternative<MessageStop>(event)) {
      break;
    } else if (auto* error = std::get_if<ErrorEvent>(&event)) {
      return fail(TurnError{redact_provider_text(error->error.message), "upstream_error"});
    }
  }

  IterationSuccess success;
  for (auto& [index, entry] : blocks) success.content.push_back(std::move(entry.block));
  std::optional<std::size_t> fallback;
  for (std::size_t i = 0; i < success.content.size(); ++i) {
    if (type_of(success.content[i]) == "fallback") fallback = i;
  }
  if (fallback) {
    bj::array kept;
    for (std::size_t i = 0; i < success.content.size(); ++i) {
      if (i < *fallback && type_of(success.content[i]) != "text") continue;
      kept.push_back(std::move(success.content[i]));
    }
    success.content = std::move(kept);
  }
  success.tool_calls = tool_calls_of_message(success.content);
  success.stop_reason = std::move(stop_reason);
  return success;
}

}  // namespace ruk::agent
