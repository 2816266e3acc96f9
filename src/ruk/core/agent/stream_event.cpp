#include "ruk/core/agent/stream_event.hpp"

#include <fmt/format.h>

#include "ruk/base/json.hpp"

namespace ruk::agent {

namespace {

namespace bj = boost::json;

using Failure = std::unexpected<std::string>;

std::string_view kind_name(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null: return "null";
    case bj::kind::bool_: return "a boolean";
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_: return "a number";
    case bj::kind::string: return "a string";
    case bj::kind::array: return "an array";
    case bj::kind::object: return "an object";
  }
  return "a value";
}

Failure missing(std::string_view field) { return Failure(fmt::format("missing field `{}`", field)); }
Failure wrong(std::string_view field, const bj::value& v, std::string_view expected) {
  return Failure(fmt::format("invalid type for `{}`: {}, expected {}", field, kind_name(v), expected));
}

Result<const bj::object*, std::string> as_object(const bj::value& v, std::string_view what) {
  if (const auto* o = v.if_object()) return o;
  return Failure(fmt::format("invalid type for {}: {}, expected an object", what, kind_name(v)));
}

Result<std::string, std::string> required_string(const bj::object& o, std::string_view field) {
  const auto* v = o.if_contains(field);
  if (!v) return missing(field);
  if (!v->is_string()) return wrong(field, *v, "a string");
  return std::string(v->get_string());
}

Result<std::optional<std::string>, std::string> optional_string(const bj::object& o, std::string_view field) {
  const auto* v = o.if_contains(field);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return wrong(field, *v, "a string");
  return std::optional<std::string>(std::string(v->get_string()));
}

Result<std::string, std::string> defaulted_string(const bj::object& o, std::string_view field) {
  const auto* v = o.if_contains(field);
  if (!v) return std::string();
  if (!v->is_string()) return wrong(field, *v, "a string");
  return std::string(v->get_string());
}

Result<std::uint64_t, std::string> required_index(const bj::object& o) {
  const auto* v = o.if_contains("index");
  if (!v) return missing("index");
  if (v->is_uint64()) return v->get_uint64();
  if (v->is_int64() && v->get_int64() >= 0) return static_cast<std::uint64_t>(v->get_int64());
  return wrong("index", *v, "an unsigned 64-bit integer");
}

Result<bj::value, std::string> required_value(const bj::object& o, std::string_view field) {
  const auto* v = o.if_contains(field);
  if (!v) return missing(field);
  return *v;
}

Result<Delta, std::string> read_delta(const bj::value& v) {
  const bj::object* o = RUK_TRY(as_object(v, "`delta`"));
  const std::string type = RUK_TRY(required_string(*o, "type"));
  if (type == "text_delta") return Delta(TextDelta{RUK_TRY(required_string(*o, "text"))});
  if (type == "thinking_delta") return Delta(ThinkingDelta{RUK_TRY(required_string(*o, "thinking"))});
  if (type == "signature_delta") return Delta(SignatureDelta{RUK_TRY(required_string(*o, "signature"))});
  if (type == "input_json_delta") return Delta(InputJsonDelta{RUK_TRY(required_string(*o, "partial_json"))});
  if (type == "compaction_delta") return Delta(CompactionDelta{RUK_TRY(optional_string(*o, "content"))});
  if (type == "reasoning_data") return Delta(ReasoningData{RUK_TRY(required_value(*o, "data"))});
  return Delta(OtherDelta{});
}

Result<StreamEvent, std::string> read_event(const bj::object& o) {
  const std::string type = RUK_TRY(required_string(o, "type"));
  if (type == "message_start") return StreamEvent(MessageStart{RUK_TRY(required_value(o, "message"))});
  if (type == "content_block_start") {
    const std::uint64_t index = RUK_TRY(required_index(o));
    return StreamEvent(ContentBlockStart{index, RUK_TRY(required_value(o, "content_block"))});
  }
  if (type == "content_block_delta") {
    const std::uint64_t index = RUK_TRY(required_index(o));
    const auto* delta = o.if_contains("delta");
    if (!delta) return missing("delta");
    return StreamEvent(ContentBlockDelta{index, RUK_TRY(read_delta(*delta))});
  }
  if (type == "content_block_stop") return StreamEvent(ContentBlockStop{RUK_TRY(required_index(o))});
  if (type == "message_delta") {
    const auto* delta = o.if_contains("delta");
    if (!delta) return missing("delta");
    const bj::object* body = RUK_TRY(as_object(*delta, "`delta`"));
    MessageDelta event{RUK_TRY(optional_string(*body, "stop_reason")), std::nullopt};
    if (const auto* usage = o.if_contains("usage"); usage && !usage->is_null()) event.usage = *usage;
    return StreamEvent(std::move(event));
  }
  if (type == "message_stop") return StreamEvent(MessageStop{});
  if (type == "ping") return StreamEvent(Ping{});
  if (type == "error") {
    const auto* error = o.if_contains("error");
    if (!error) return missing("error");
    const bj::object* body = RUK_TRY(as_object(*error, "`error`"));
    ApiErrorBody read;
    read.type = RUK_TRY(defaulted_string(*body, "type"));
    read.message = RUK_TRY(defaulted_string(*body, "message"));
    return StreamEvent(ErrorEvent{std::move(read)});
  }
  return StreamEvent(UnknownEvent{type});
}

}  // namespace

Result<StreamEvent, std::string> parse_stream_event(std::string_view data) {
  auto parsed = json::parse(data);
  if (!parsed) {
    if (parsed.error().kind == json::JsonError::Kind::kDuplicateKey)
      return Failure(fmt::format("duplicate field `{}`", parsed.error().key));
    return Failure(parsed.error().message);
  }
  const bj::object* o = RUK_TRY(as_object(*parsed, "the event"));
  return read_event(*o);
}

}  // namespace ruk::agent
