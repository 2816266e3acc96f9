#include "ruk/core/conversations/chat_codec.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

#include "ruk/base/json.hpp"

namespace ruk::conversations {
namespace {

namespace bj = boost::json;

// ---------------------------------------------------------------------------------------------
// Writing. One field list per type, emitted into either form through the same small interface.

// Object members of a held JSON value, sorted by the bytes of their keys.
std::vector<const bj::key_value_pair*> sorted_members(const bj::object& object) {
  std::vector<const bj::key_value_pair*> members;
  members.reserve(object.size());
  for (const auto& member : object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
    return std::string_view(a->key()) < std::string_view(b->key());
  });
  return members;
}

void write_sorted(std::string& out, const bj::value& value) {
  if (const auto* object = value.if_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto* member : sorted_members(*object)) {
      if (!first) out.push_back(',');
      first = false;
      json::write_string(out, std::string_view(member->key()));
      out.push_back(':');
      write_sorted(out, member->value());
    }
    out.push_back('}');
  } else if (const auto* array = value.if_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : *array) {
      if (!first) out.push_back(',');
      first = false;
      write_sorted(out, item);
    }
    out.push_back(']');
  } else {
    json::write_to(out, value);
  }
}

bj::value sorted_copy(const bj::value& value) {
  if (const auto* object = value.if_object()) {
    bj::object copy;
    copy.reserve(object->size());
    for (const auto* member : sorted_members(*object)) copy.emplace(member->key(), sorted_copy(member->value()));
    return copy;
  }
  if (const auto* array = value.if_array()) {
    bj::array copy;
    copy.reserve(array->size());
    for (const auto& item : *array) copy.push_back(sorted_copy(item));
    return copy;
  }
  return value;
}

// The storage form: compact text in declaration order.
class TextOut {
 public:
  explicit TextOut(std::string& out) : out_(out) {}
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name) {
    separate();
    json::write_string(out_, name);
    out_.push_back(':');
    after_key_ = true;
  }
  // The internal name only; the user-facing alias belongs to the API form.
  void aliased_key(std::string_view /*alias*/, std::string_view name) { key(name); }
  void text(std::string_view s) {
    separate();
    json::write_string(out_, s);
  }
  void integer(std::int64_t n) {
    separate();
    fmt::format_to(std::back_inserter(out_), "{}", n);
  }
  void unsigned_integer(std::uint64_t n) {
    separate();
    fmt::format_to(std::back_inserter(out_), "{}", n);
  }
  void boolean(bool b) {
    separate();
    out_ += b ? "true" : "false";
  }
  void any(const bj::value& v) {
    separate();
    write_sorted(out_, v);
  }

 private:
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) out_.push_back(',');
      first_.back() = false;
    }
  }
  void open(char c) {
    separate();
    out_.push_back(c);
    first_.push_back(true);
  }
  void close(char c) {
    out_.push_back(c);
    first_.pop_back();
  }
  std::string& out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

// The API form: a JSON value whose objects come out in key order, aliases written beside the
// internal names.
class ValueOut {
 public:
  void begin_object() { frames_.push_back(Frame{bj::object{}, {}, {}}); }
  void end_object() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    std::sort(frame.members.begin(), frame.members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    bj::object object;
    object.reserve(frame.members.size());
    for (auto& [k, v] : frame.members) object.emplace(k, std::move(v));
    put(std::move(object));
  }
  void begin_array() { frames_.push_back(Frame{bj::array{}, {}, {}}); }
  void end_array() {
    bj::value array = std::move(frames_.back().container);
    frames_.pop_back();
    put(std::move(array));
  }
  void key(std::string_view name) { frames_.back().keys = {std::string(name)}; }
  void aliased_key(std::string_view alias, std::string_view name) {
    frames_.back().keys = {std::string(alias), std::string(name)};
  }
  void text(std::string_view s) { put(bj::string(s)); }
  void integer(std::int64_t n) { put(n); }
  void unsigned_integer(std::uint64_t n) { put(n); }
  void boolean(bool b) { put(b); }
  void any(const bj::value& v) { put(sorted_copy(v)); }

  [[nodiscard]] bj::value take() { return std::move(result_); }

 private:
  struct Frame {
    bj::value container;
    std::vector<std::pair<std::string, bj::value>> members;
    std::vector<std::string> keys;  // the pending member's key, and its alias first when it has one
  };
  void put(bj::value v) {
    if (frames_.empty()) {
      result_ = std::move(v);
      return;
    }
    Frame& top = frames_.back();
    if (top.container.is_array()) {
      top.container.as_array().push_back(std::move(v));
      return;
    }
    for (std::size_t i = 0; i + 1 < top.keys.size(); ++i) top.members.emplace_back(top.keys[i], v);
    top.members.emplace_back(std::move(top.keys.back()), std::move(v));
    top.keys.clear();
  }
  std::vector<Frame> frames_;
  bj::value result_;
};

template <class Out>
void emit_time(Out& o, Instant t) {
  o.text(format_rfc3339(t, FractionDigits::kAuto));
}

template <class E, class Out>
void emit_word(Out& o, E value) {
  o.text(store::to_text(value));
}

template <class Out, class T, class F>
void emit_list(Out& o, std::string_view key, const std::vector<T>& items, F&& emit_item, bool always = false) {
  if (items.empty() && !always) return;
  o.key(key);
  o.begin_array();
  for (const auto& item : items) emit_item(o, item);
  o.end_array();
}

template <class Out>
void emit_optional_text(Out& o, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  o.key(key);
  o.text(*value);
}

template <class Out>
void emit_optional_time(Out& o, std::string_view key, const std::optional<Instant>& value) {
  if (!value) return;
  o.key(key);
  emit_time(o, *value);
}

template <class Out>
void emit(Out& o, const ActorRef& actor) {
  o.begin_object();
  o.key("type");
  emit_word(o, actor.type);
  o.key("id");
  o.text(actor.id);
  o.end_object();
}

template <class Out>
void emit_optional_actor(Out& o, std::string_view key, const std::optional<ActorRef>& actor) {
  if (!actor) return;
  o.key(key);
  emit(o, *actor);
}

template <class Out>
void emit_text_item(Out& o, const std::string& text) {
  o.text(text);
}

template <class Out>
void emit(Out& o, const FileRef& file) {
  o.begin_object();
  o.key("file_id");
  o.text(file.file_id);
  if (file.version) {
    o.key("version");
    o.integer(*file.version);
  }
  o.key("name");
  o.text(file.name);
  emit_optional_text(o, "path", file.path);
  if (file.workspace_id) {
    o.aliased_key("space_id", "workspace_id");
    o.text(*file.workspace_id);
  }
  o.end_object();
}

template <class Out>
void emit(Out& o, const WebSource& source) {
  o.begin_object();
  o.key("url");
  o.text(source.url);
  o.key("title");
  o.text(source.title);
  o.end_object();
}

template <class Out>
void emit(Out& o, const DiffLine& line) {
  o.begin_object();
  o.key("kind");
  emit_word(o, line.kind);
  o.key("text");
  o.text(line.text);
  o.end_object();
}

template <class Out>
void emit(Out& o, const DiffHunk& hunk) {
  o.begin_object();
  o.key("old_start");
  o.unsigned_integer(hunk.old_start);
  o.key("old_lines");
  o.unsigned_integer(hunk.old_lines);
  o.key("new_start");
  o.unsigned_integer(hunk.new_start);
  o.key("new_lines");
  o.unsigned_integer(hunk.new_lines);
  emit_list(o, "lines", hunk.lines, [](Out& out, const DiffLine& l) { emit(out, l); }, true);
  o.end_object();
}

template <class Out>
void emit(Out& o, const ToolView& view) {
  o.begin_object();
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        o.key("kind");
        if constexpr (std::is_same_v<V, PageView>) {
          o.text("page");
          o.key("app_id");
          o.text(v.app_id);
          o.key("ui");
          o.text(v.ui);
          o.aliased_key("source_space_id", "source_workspace_id");
          o.text(v.source_workspace_id);
          o.key("version_id");
          o.text(v.version_id);
          o.key("instance_id");
          o.text(v.instance_id);
          o.key("result");
          o.any(v.result);
        } else if constexpr (std::is_same_v<V, IgnoredView>) {
          o.text("ignored");
          o.key("uri");
          o.text(v.uri);
        } else {
          o.text("diff");
          o.key("path");
          o.text(v.path);
          o.key("created");
          o.boolean(v.created);
          emit_list(o, "hunks", v.hunks, [](Out& out, const DiffHunk& h) { emit(out, h); }, true);
          o.key("omitted_lines");
          o.unsigned_integer(v.omitted_lines);
        }
      },
      view);
  o.end_object();
}

template <class Out>
void emit(Out& o, const ChatPart& part) {
  o.begin_object();
  o.key("type");
  if (const auto* text = std::get_if<TextPart>(&part)) {
    o.text("text");
    o.key("text");
    o.text(text->text);
  } else {
    const auto& call = std::get<ToolCallPart>(part);
    o.text("tool_call");
    o.key("id");
    o.text(call.id);
    o.key("name");
    o.text(call.name);
    o.key("input");
    o.any(call.input);
    o.key("status");
    emit_word(o, call.status);
    emit_optional_text(o, "summary", call.summary);
    emit_list(o, "files", call.files, [](Out& out, const FileRef& f) { emit(out, f); });
    if (call.view) {
      o.key("view");
      emit(o, *call.view);
    }
    emit_list(o, "sources", call.sources, [](Out& out, const WebSource& s) { emit(out, s); });
    if (call.duration_ms) {
      o.key("duration_ms");
      o.unsigned_integer(*call.duration_ms);
    }
  }
  o.end_object();
}

template <class Out>
void emit(Out& o, const ChatAttachment& attachment) {
  o.begin_object();
  o.key("file_id");
  o.text(attachment.file_id);
  o.key("name");
  o.text(attachment.name);
  o.end_object();
}

template <class Out>
void emit(Out& o, const MessageQuote& quote) {
  o.begin_object();
  o.key("message_id");
  o.text(quote.message_id);
  emit_optional_actor(o, "author", quote.author);
  emit_optional_text(o, "author_name", quote.author_name);
  emit_optional_time(o, "created_at", quote.created_at);
  emit_optional_text(o, "excerpt", quote.excerpt);
  if (quote.deleted) {
    o.key("deleted");
    o.boolean(true);
  }
  o.end_object();
}

template <class Out>
void emit(Out& o, const SystemNotice& notice) {
  o.begin_object();
  o.key("kind");
  emit_word(o, notice.kind);
  emit_optional_actor(o, "actor", notice.actor);
  emit_list(o, "participants", notice.participants, emit_text_item<Out>);
  emit_optional_text(o, "title", notice.title);
  emit_optional_text(o, "conversation_id", notice.conversation_id);
  emit_optional_text(o, "channel_id", notice.channel_id);
  o.end_object();
}

template <class Out>
void emit(Out& o, const ChatMessage& m) {
  o.begin_object();
  o.key("id");
  o.text(m.id);
  o.key("role");
  emit_word(o, m.role);
  emit_list(o, "parts", m.parts, [](Out& out, const ChatPart& p) { emit(out, p); }, true);
  o.key("created_at");
  emit_time(o, m.created_at);
  emit_optional_text(o, "model", m.model);
  emit_list(o, "attachments", m.attachments, [](Out& out, const ChatAttachment& a) { emit(out, a); });
  if (m.branch) {
    o.key("branch");
    o.begin_object();
    o.key("index");
    o.unsigned_integer(m.branch->index);
    o.key("count");
    o.unsigned_integer(m.branch->count);
    o.end_object();
  }
  if (m.feedback) {
    o.key("feedback");
    emit_word(o, *m.feedback);
  }
  emit_list(o, "file_links", m.file_links, [](Out& out, const FileRef& f) { emit(out, f); });
  emit_optional_actor(o, "author", m.author);
  emit_optional_actor(o, "acting_for", m.acting_for);
  emit_optional_text(o, "in_reply_to", m.in_reply_to);
  if (m.quote) {
    o.key("quote");
    emit(o, *m.quote);
  }
  emit_list(o, "mentions", m.mentions, emit_text_item<Out>);
  emit_optional_time(o, "edited_at", m.edited_at);
  emit_optional_time(o, "deleted_at", m.deleted_at);
  if (m.origin) {
    o.key("origin");
    o.begin_object();
    o.key("source");
    emit_word(o, m.origin->source);
    emit_optional_text(o, "platform_message_id", m.origin->platform_message_id);
    o.end_object();
  }
  if (m.notice) {
    o.key("notice");
    emit(o, *m.notice);
  }
  emit_list(o, "reactions", m.reactions, [](Out& out, const ReactionSummary& r) {
    out.begin_object();
    out.key("emoji");
    out.text(r.emoji);
    emit_list(out, "participants", r.participants, emit_text_item<Out>, true);
    out.end_object();
  });
  emit_optional_actor(o, "stopped_by", m.stopped_by);
  emit_optional_text(o, "ask_id", m.ask_id);
  emit_list(o, "thinking", m.thinking, [](Out& out, const ChatThinking& t) {
    out.begin_object();
    out.key("text");
    out.text(t.text);
    out.key("before_part");
    out.unsigned_integer(t.before_part);
    if (t.duration_ms) {
      out.key("duration_ms");
      out.unsigned_integer(*t.duration_ms);
    }
    out.end_object();
  });
  emit_optional_text(o, "read_through", m.read_through);
  emit_optional_text(o, "author_name", m.author_name);
  o.end_object();
}

// ---------------------------------------------------------------------------------------------
// Reading. The text is first read into a tree that keeps every member as written, repeated keys
// included, because a repeated unknown key is skipped, a repeated known key is refused and a
// repeated key inside a JSON value keeps its last value; a DOM that merges them could tell none of
// these apart.

struct RawMember;

struct Raw {
  enum class Kind : std::uint8_t { kNull, kBool, kInt64, kUint64, kDouble, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool flag = false;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  double f64 = 0;
  std::string text;
  std::vector<Raw> items;
  std::vector<RawMember> members;
};

struct RawMember {
  std::string key;
  Raw value;
};

class RawBuilder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  bool number_out_of_range = false;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_array_begin(bj::error_code&) {
    open(Raw::Kind::kArray);
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    close();
    return true;
  }
  bool on_object_begin(bj::error_code&) {
    open(Raw::Kind::kObject);
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    close();
    return true;
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    Raw v;
    v.kind = Raw::Kind::kString;
    v.text = std::move(part_);
    part_.clear();
    add(std::move(v));
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    part_.append(s.data(), s.size());
    frames_.back().pending_key = std::move(part_);
    part_.clear();
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
    number_.clear();
    Raw v;
    v.kind = Raw::Kind::kInt64;
    v.i64 = i;
    add(std::move(v));
    return true;
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
    number_.clear();
    Raw v;
    v.kind = Raw::Kind::kUint64;
    v.u64 = u;
    add(std::move(v));
    return true;
  }
  // Boost's own conversion is not correctly rounded, so the number's text is read again.
  bool on_double(double approximate, bj::string_view s, bj::error_code& ec) {
    number_.append(s.data(), s.size());
    double d = 0;
    const auto [end, err] = std::from_chars(number_.data(), number_.data() + number_.size(), d);
    if (err == std::errc::result_out_of_range) {
      if (std::fabs(approximate) >= 1.0) {
        number_out_of_range = true;
        ec = bj::error::exponent_overflow;
        return false;
      }
      d = number_.starts_with('-') ? -0.0 : 0.0;
    } else if (err != std::errc{} || end != number_.data() + number_.size()) {
      d = approximate;
    }
    number_.clear();
    Raw v;
    v.kind = Raw::Kind::kDouble;
    v.f64 = d;
    add(std::move(v));
    return true;
  }
  bool on_bool(bool b, bj::error_code&) {
    Raw v;
    v.kind = Raw::Kind::kBool;
    v.flag = b;
    add(std::move(v));
    return true;
  }
  bool on_null(bj::error_code&) {
    add(Raw{});
    return true;
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  [[nodiscard]] Raw take() { return std::move(root_); }

 private:
  struct Frame {
    Raw value;
    std::string pending_key;
  };
  void open(Raw::Kind kind) {
    frames_.push_back(Frame{});
    frames_.back().value.kind = kind;
  }
  void close() {
    Raw done = std::move(frames_.back().value);
    frames_.pop_back();
    add(std::move(done));
  }
  void add(Raw v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return;
    }
    Frame& top = frames_.back();
    if (top.value.kind == Raw::Kind::kArray) {
      top.value.items.push_back(std::move(v));
    } else {
      top.value.members.push_back(RawMember{std::move(top.pending_key), std::move(v)});
      top.pending_key.clear();
    }
  }
  std::vector<Frame> frames_;
  std::string part_;
  std::string number_;
  Raw root_;
};

// A read fault: unwinds the reader to parse_chat_message, which answers it as the one error of
// the whole message. It never leaves this file.
struct ReadFault {
  std::string message;
};

[[noreturn]] void fault(std::string message) { throw ReadFault{std::move(message)}; }

std::string_view kind_name(const Raw& v) {
  switch (v.kind) {
    case Raw::Kind::kNull: return "null";
    case Raw::Kind::kBool: return "a boolean";
    case Raw::Kind::kInt64:
    case Raw::Kind::kUint64:
    case Raw::Kind::kDouble: return "a number";
    case Raw::Kind::kString: return "a string";
    case Raw::Kind::kArray: return "an array";
    case Raw::Kind::kObject: return "an object";
  }
  return "a value";
}

Raw parse_raw(std::string_view text) {
  bj::parse_options options;
  options.max_depth = json::kMaxDepth;
  bj::basic_parser<RawBuilder> parser(options);
  bj::error_code ec;
  const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
  if (parser.handler().number_out_of_range) fault(fmt::format("number out of range at offset {}", consumed));
  if (ec) fault(fmt::format("{} at offset {}", ec.message(), consumed));
  if (consumed != text.size()) fault(fmt::format("trailing characters at offset {}", consumed));
  return parser.handler().take();
}

// The members of one object that its type knows, each found at most once.
class Fields {
 public:
  Fields(const Raw& value, std::string_view type, std::initializer_list<std::string_view> known) : type_(type) {
    if (value.kind != Raw::Kind::kObject) fault(fmt::format("{} must be an object, not {}", type, kind_name(value)));
    for (const auto& member : value.members) {
      if (std::find(known.begin(), known.end(), member.key) == known.end()) continue;
      for (const auto& [k, _] : found_)
        if (k == member.key) fault(fmt::format("duplicate field `{}` in {}", member.key, type));
      found_.emplace_back(member.key, &member.value);
    }
  }

  [[nodiscard]] std::string_view type() const { return type_; }
  // The member, null included; nullptr when absent.
  [[nodiscard]] const Raw* get(std::string_view key) const {
    for (const auto& [k, v] : found_)
      if (k == key) return v;
    return nullptr;
  }
  // Present and not null.
  [[nodiscard]] const Raw* present(std::string_view key) const {
    const Raw* v = get(key);
    return v && v->kind != Raw::Kind::kNull ? v : nullptr;
  }
  [[nodiscard]] const Raw& required(std::string_view key) const {
    const Raw* v = get(key);
    if (!v) fault(fmt::format("missing field `{}` in {}", key, type_));
    if (v->kind == Raw::Kind::kNull) fault(fmt::format("field `{}` of {} is null", key, type_));
    return *v;
  }

 private:
  std::string_view type_;
  std::vector<std::pair<std::string_view, const Raw*>> found_;
};

std::string read_text(const Raw& v, std::string_view key) {
  if (v.kind != Raw::Kind::kString) fault(fmt::format("field `{}` must be a string, not {}", key, kind_name(v)));
  return v.text;
}

std::uint64_t read_unsigned(const Raw& v, std::string_view key, std::uint64_t max) {
  if (v.kind == Raw::Kind::kInt64 && v.i64 >= 0 && static_cast<std::uint64_t>(v.i64) <= max) {
    return static_cast<std::uint64_t>(v.i64);
  }
  if (v.kind == Raw::Kind::kUint64 && v.u64 <= max) return v.u64;
  fault(fmt::format("field `{}` must be an integer from 0 to {}", key, max));
}

std::int64_t read_signed(const Raw& v, std::string_view key) {
  if (v.kind == Raw::Kind::kInt64) return v.i64;
  fault(fmt::format("field `{}` must be a signed 64-bit integer", key));
}

Instant read_time(const Raw& v, std::string_view key) {
  const std::string text = read_text(v, key);
  auto t = parse_rfc3339(text);
  if (!t) fault(fmt::format("field `{}` is not an RFC 3339 date-time: {}", key, text));
  return *t;
}

template <class E>
E read_word(const Raw& v, std::string_view key) {
  const std::string text = read_text(v, key);
  auto value = store::enum_from_text<E>(text);
  if (!value) fault(fmt::format("field `{}` has the unknown value `{}`", key, text));
  return *value;
}

// Any JSON value as held: objects sorted by key, a repeated key keeping its last value.
bj::value to_value(const Raw& v) {
  switch (v.kind) {
    case Raw::Kind::kNull: return nullptr;
    case Raw::Kind::kBool: return v.flag;
    case Raw::Kind::kInt64: return v.i64;
    case Raw::Kind::kUint64: return v.u64;
    case Raw::Kind::kDouble: return v.f64;
    case Raw::Kind::kString: return bj::string(v.text);
    case Raw::Kind::kArray: {
      bj::array array;
      array.reserve(v.items.size());
      for (const auto& item : v.items) array.push_back(to_value(item));
      return array;
    }
    case Raw::Kind::kObject: {
      std::map<std::string_view, const Raw*> last;
      for (const auto& member : v.members) last[member.key] = &member.value;
      bj::object object;
      object.reserve(last.size());
      for (const auto& [k, value] : last) object.emplace(k, to_value(*value));
      return object;
    }
  }
  return nullptr;
}

std::optional<std::string> opt_text(const Fields& f, std::string_view key) {
  const Raw* v = f.present(key);
  return v ? std::optional(read_text(*v, key)) : std::nullopt;
}

std::optional<Instant> opt_time(const Fields& f, std::string_view key) {
  const Raw* v = f.present(key);
  return v ? std::optional(read_time(*v, key)) : std::nullopt;
}

std::optional<std::uint64_t> opt_unsigned(const Fields& f, std::string_view key, std::uint64_t max) {
  const Raw* v = f.present(key);
  return v ? std::optional(read_unsigned(*v, key, max)) : std::nullopt;
}

std::uint32_t req_u32(const Fields& f, std::string_view key) {
  return static_cast<std::uint32_t>(read_unsigned(f.required(key), key, UINT32_MAX));
}

// Lists: a missing key is empty; null and any other non-array are refused.
template <class T, class F>
std::vector<T> read_list(const Fields& f, std::string_view key, F&& read_item, bool required = false) {
  const Raw* v = f.get(key);
  if (!v) {
    if (required) fault(fmt::format("missing field `{}` in {}", key, f.type()));
    return {};
  }
  if (v->kind != Raw::Kind::kArray) fault(fmt::format("field `{}` must be an array, not {}", key, kind_name(*v)));
  std::vector<T> out;
  out.reserve(v->items.size());
  for (const auto& item : v->items) out.push_back(read_item(item, key));
  return out;
}

std::string read_text_item(const Raw& v, std::string_view key) { return read_text(v, key); }

// A boolean written only when true: missing reads as false, null is refused.
bool read_flag(const Fields& f, std::string_view key) {
  const Raw* v = f.get(key);
  if (!v) return false;
  if (v->kind != Raw::Kind::kBool) fault(fmt::format("field `{}` must be a boolean, not {}", key, kind_name(*v)));
  return v->flag;
}

bool read_bool(const Fields& f, std::string_view key) {
  const Raw& v = f.required(key);
  if (v.kind != Raw::Kind::kBool) fault(fmt::format("field `{}` must be a boolean, not {}", key, kind_name(v)));
  return v.flag;
}

ActorRef read_actor(const Raw& v, std::string_view) {
  Fields f(v, "ActorRef", {"type", "id"});
  ActorRef actor;
  actor.type = read_word<ActorKind>(f.required("type"), "type");
  actor.id = read_text(f.required("id"), "id");
  return actor;
}

std::optional<ActorRef> opt_actor(const Fields& f, std::string_view key) {
  const Raw* v = f.present(key);
  return v ? std::optional(read_actor(*v, key)) : std::nullopt;
}

FileRef read_file_ref(const Raw& v, std::string_view) {
  Fields f(v, "FileRef", {"file_id", "version", "name", "path", "workspace_id"});
  FileRef file;
  file.file_id = read_text(f.required("file_id"), "file_id");
  if (const Raw* version = f.present("version")) file.version = read_signed(*version, "version");
  file.name = read_text(f.required("name"), "name");
  file.path = opt_text(f, "path");
  file.workspace_id = opt_text(f, "workspace_id");
  return file;
}

WebSource read_web_source(const Raw& v, std::string_view) {
  Fields f(v, "WebSource", {"url", "title"});
  return WebSource{read_text(f.required("url"), "url"), read_text(f.required("title"), "title")};
}

DiffLine read_diff_line(const Raw& v, std::string_view) {
  Fields f(v, "DiffLine", {"kind", "text"});
  return DiffLine{read_word<DiffLineKind>(f.required("kind"), "kind"), read_text(f.required("text"), "text")};
}

DiffHunk read_diff_hunk(const Raw& v, std::string_view) {
  Fields f(v, "DiffHunk", {"old_start", "old_lines", "new_start", "new_lines", "lines"});
  DiffHunk hunk;
  hunk.old_start = req_u32(f, "old_start");
  hunk.old_lines = req_u32(f, "old_lines");
  hunk.new_start = req_u32(f, "new_start");
  hunk.new_lines = req_u32(f, "new_lines");
  hunk.lines = read_list<DiffLine>(f, "lines", read_diff_line, true);
  return hunk;
}

// The tag of a tagged union: the object's one member under `tag`.
std::string read_tag(const Raw& v, std::string_view type, std::string_view tag) {
  Fields f(v, type, {tag});
  return read_text(f.required(tag), tag);
}

ToolView read_tool_view(const Raw& v, std::string_view) {
  const std::string kind = read_tag(v, "ToolView", "kind");
  if (kind == "page") {
    Fields f(v, "ToolView",
             {"kind", "app_id", "ui", "source_workspace_id", "version_id", "instance_id", "result"});
    PageView page;
    page.app_id = read_text(f.required("app_id"), "app_id");
    page.ui = read_text(f.required("ui"), "ui");
    page.source_workspace_id = read_text(f.required("source_workspace_id"), "source_workspace_id");
    page.version_id = read_text(f.required("version_id"), "version_id");
    page.instance_id = read_text(f.required("instance_id"), "instance_id");
    const Raw* result = f.get("result");
    if (!result) fault("missing field `result` in ToolView");
    page.result = to_value(*result);
    return page;
  }
  if (kind == "ignored") {
    Fields f(v, "ToolView", {"kind", "uri"});
    return IgnoredView{read_text(f.required("uri"), "uri")};
  }
  if (kind == "diff") {
    Fields f(v, "ToolView", {"kind", "path", "created", "hunks", "omitted_lines"});
    DiffView diff;
    diff.path = read_text(f.required("path"), "path");
    diff.created = read_bool(f, "created");
    diff.hunks = read_list<DiffHunk>(f, "hunks", read_diff_hunk, true);
    diff.omitted_lines = req_u32(f, "omitted_lines");
    return diff;
  }
  fault(fmt::format("field `kind` has the unknown value `{}`", kind));
}

ChatPart read_part(const Raw& v, std::string_view) {
  const std::string type = read_tag(v, "ChatPart", "type");
  if (type == "text") {
    Fields f(v, "ChatPart", {"type", "text"});
    return TextPart{read_text(f.required("text"), "text")};
  }
  if (type == "tool_call") {
    Fields f(v, "ChatPart",
             {"type", "id", "name", "input", "status", "summary", "files", "view", "sources", "duration_ms"});
    ToolCallPart call;
    call.id = read_text(f.required("id"), "id");
    call.name = read_text(f.required("name"), "name");
    const Raw* input = f.get("input");
    if (!input) fault("missing field `input` in ChatPart");
    call.input = to_value(*input);
    call.status = read_word<ToolCallStatus>(f.required("status"), "status");
    call.summary = opt_text(f, "summary");
    call.files = read_list<FileRef>(f, "files", read_file_ref);
    if (const Raw* view = f.present("view")) call.view = read_tool_view(*view, "view");
    call.sources = read_list<WebSource>(f, "sources", read_web_source);
    call.duration_ms = opt_unsigned(f, "duration_ms", UINT64_MAX);
    return call;
  }
  fault(fmt::format("field `type` has the unknown value `{}`", type));
}

ChatAttachment read_attachment(const Raw& v, std::string_view) {
  Fields f(v, "ChatAttachment", {"file_id", "name"});
  return ChatAttachment{read_text(f.required("file_id"), "file_id"), read_text(f.required("name"), "name")};
}

MessageQuote read_quote(const Raw& v) {
  Fields f(v, "MessageQuote", {"message_id", "author", "author_name", "created_at", "excerpt", "deleted"});
  MessageQuote quote;
  quote.message_id = read_text(f.required("message_id"), "message_id");
  quote.author = opt_actor(f, "author");
  quote.author_name = opt_text(f, "author_name");
  quote.created_at = opt_time(f, "created_at");
  quote.excerpt = opt_text(f, "excerpt");
  quote.deleted = read_flag(f, "deleted");
  return quote;
}

SystemNotice read_notice(const Raw& v) {
  Fields f(v, "SystemNotice", {"kind", "actor", "participants", "title", "conversation_id", "channel_id"});
  SystemNotice notice;
  notice.kind = read_word<SystemNoticeKind>(f.required("kind"), "kind");
  notice.actor = opt_actor(f, "actor");
  notice.participants = read_list<std::string>(f, "participants", read_text_item);
  notice.title = opt_text(f, "title");
  notice.conversation_id = opt_text(f, "conversation_id");
  notice.channel_id = opt_text(f, "channel_id");
  return notice;
}

ReactionSummary read_reaction(const Raw& v, std::string_view) {
  Fields f(v, "ReactionSummary", {"emoji", "participants"});
  ReactionSummary reaction;
  reaction.emoji = read_text(f.required("emoji"), "emoji");
  reaction.participants = read_list<std::string>(f, "participants", read_text_item, true);
  return reaction;
}

ChatThinking read_thinking(const Raw& v, std::string_view) {
  Fields f(v, "ChatThinking", {"text", "before_part", "duration_ms"});
  ChatThinking thinking;
  thinking.text = read_text(f.required("text"), "text");
  thinking.before_part = req_u32(f, "before_part");
  thinking.duration_ms = opt_unsigned(f, "duration_ms", UINT64_MAX);
  return thinking;
}

ChatMessage read_message(const Raw& v) {
  Fields f(v, "ChatMessage",
           {"id", "role", "parts", "created_at", "model", "attachments", "branch", "feedback", "file_links", "author",
            "acting_for", "in_reply_to", "quote", "mentions", "edited_at", "deleted_at", "origin", "notice",
            "reactions", "stopped_by", "ask_id", "thinking", "read_through", "author_name"});
  ChatMessage m;
  m.id = read_text(f.required("id"), "id");
  m.role = read_word<ChatRole>(f.required("role"), "role");
  m.parts = read_list<ChatPart>(f, "parts", read_part, true);
  m.created_at = read_time(f.required("created_at"), "created_at");
  m.model = opt_text(f, "model");
  m.attachments = read_list<ChatAttachment>(f, "attachments", read_attachment);
  if (const Raw* branch = f.present("branch")) {
    Fields b(*branch, "MessageBranch", {"index", "count"});
    m.branch = MessageBranch{req_u32(b, "index"), req_u32(b, "count")};
  }
  if (const Raw* feedback = f.present("feedback")) m.feedback = read_word<Feedback>(*feedback, "feedback");
  m.file_links = read_list<FileRef>(f, "file_links", read_file_ref);
  m.author = opt_actor(f, "author");
  m.acting_for = opt_actor(f, "acting_for");
  m.in_reply_to = opt_text(f, "in_reply_to");
  if (const Raw* quote = f.present("quote")) m.quote = read_quote(*quote);
  m.mentions = read_list<std::string>(f, "mentions", read_text_item);
  m.edited_at = opt_time(f, "edited_at");
  m.deleted_at = opt_time(f, "deleted_at");
  if (const Raw* origin = f.present("origin")) {
    Fields o(*origin, "MessageOrigin", {"source", "platform_message_id"});
    m.origin = MessageOrigin{read_word<MessageSource>(o.required("source"), "source"),
                             opt_text(o, "platform_message_id")};
  }
  if (const Raw* notice = f.present("notice")) m.notice = read_notice(*notice);
  m.reactions = read_list<ReactionSummary>(f, "reactions", read_reaction);
  m.stopped_by = opt_actor(f, "stopped_by");
  m.ask_id = opt_text(f, "ask_id");
  m.thinking = read_list<ChatThinking>(f, "thinking", read_thinking);
  m.read_through = opt_text(f, "read_through");
  m.author_name = opt_text(f, "author_name");
  return m;
}

}  // namespace

void serialize_chat_message(std::string& out, const ChatMessage& message) {
  TextOut o(out);
  emit(o, message);
}

std::string serialize_chat_message(const ChatMessage& message) {
  std::string out;
  out.reserve(256);
  serialize_chat_message(out, message);
  return out;
}

std::string serialize_tool_view(const ToolView& view) {
  std::string out;
  TextOut o(out);
  emit(o, view);
  return out;
}

bj::value chat_message_to_value(const ChatMessage& message) {
  ValueOut o;
  emit(o, message);
  return o.take();
}

bj::value tool_view_to_value(const ToolView& view) {
  ValueOut o;
  emit(o, view);
  return o.take();
}

bj::value message_quote_to_value(const MessageQuote& quote) {
  ValueOut o;
  emit(o, quote);
  return o.take();
}

bj::value chat_attachment_to_value(const ChatAttachment& attachment) {
  ValueOut o;
  emit(o, attachment);
  return o.take();
}

Result<ChatMessage, ChatReadError> parse_chat_message(std::string_view text) {
  try {
    const Raw root = parse_raw(text);
    if (root.kind != Raw::Kind::kObject) fault(fmt::format("a message must be an object, not {}", kind_name(root)));
    return read_message(root);
  } catch (const ReadFault& f) {
    return fail(ChatReadError{f.message});
  }
}

std::string join_text_blocks(std::span<const ChatPart> parts) {
  std::string out;
  bool first = true;
  for (const auto& part : parts) {
    const auto* text = std::get_if<TextPart>(&part);
    if (!text) continue;
    if (!first) out.push_back('\n');
    first = false;
    out += text->text;
  }
  return out;
}

}  // namespace ruk::conversations
