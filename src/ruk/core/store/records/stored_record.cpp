#include "ruk/core/store/records/stored_record.hpp"

#include <algorithm>
#include <string_view>

#include "ruk/base/json.hpp"

namespace ruk::store {

namespace {

// A JSON string literal; texts without a character to escape (nearly all) are copied whole.
void append_string(std::string& out, std::string_view text) {
  const bool plain = std::ranges::none_of(text, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == '"' || c == '\\';
  });
  if (!plain) return json::write_string(out, text);
  out += '"';
  out += text;
  out += '"';
}

// Appends members of one compact JSON object; the caller opens and closes it.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}

  ObjectWriter& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    append_string(out_, name);
    out_ += ':';
    return *this;
  }
  ObjectWriter& text(std::string_view name, std::string_view value) {
    key(name);
    append_string(out_, value);
    return *this;
  }
  ObjectWriter& number(std::string_view name, std::uint64_t value) {
    key(name);
    out_ += std::to_string(value);
    return *this;
  }
  ObjectWriter& raw(std::string_view name, std::string_view json_text) {
    key(name);
    out_ += json_text.empty() ? std::string_view("{}") : json_text;
    return *this;
  }
  ObjectWriter& time(std::string_view name, Instant at) { return text(name, format_rfc3339(at)); }
  ObjectWriter& actor(std::string_view name, const ActorRef& actor) {
    key(name);
    out_ += '{';
    ObjectWriter inner(out_);
    inner.text("type", to_text(actor.type)).text("id", actor.id);
    out_ += '}';
    return *this;
  }
  template <class Body>
  ObjectWriter& object(std::string_view name, Body body) {
    key(name);
    out_ += '{';
    ObjectWriter inner(out_);
    body(inner);
    out_ += '}';
    return *this;
  }
  template <class Item, class Each>
  ObjectWriter& array(std::string_view name, const Item& items, Each each) {
    key(name);
    out_ += '[';
    bool first = true;
    for (const auto& item : items) {
      if (!first) out_ += ',';
      first = false;
      each(item);
    }
    out_ += ']';
    return *this;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

std::string stored_record_json(const StoredRecord& r) {
  std::string out;
  out.reserve(512 + r.fields_json.size());
  out += '{';
  ObjectWriter w(out);
  w.text("id", r.id).text("organisation_id", r.organisation_id).text("workspace_id", r.workspace_id);
  w.text("collection_id", r.collection_id).raw("fields", r.fields_json).text("schema", r.schema);
  w.object("source", [&](ObjectWriter& s) {
    if (!r.source) {
      s.text("provider", "ruk");
      return;
    }
    const GithubItemRef& g = *r.source;
    s.text("provider", "github").text("source_id", g.source_id).text("connection", g.connection);
    s.text("repo", g.repo).number("number", g.number).text("node_id", g.node_id).text("url", g.url);
    if (g.project_item_id) s.text("project_item_id", *g.project_item_id);
    if (!g.logins.empty())
      s.array("logins", g.logins, [&](const std::string& login) { append_string(out, login); });
  });
  if (r.origin)
    w.object("origin", [&](ObjectWriter& o) {
      o.text("kind", "ask").text("run_id", r.origin->run_id).text("ask_id", r.origin->ask_id);
      o.number("index", r.origin->index);
    });
  if (!r.ranks.empty())
    w.object("ranks", [&](ObjectWriter& o) {
      for (const auto& [placement, rank] : r.ranks) o.text(placement, rank);
    });
  if (r.sync)
    w.object("sync", [&](ObjectWriter& s) {
      const RecordSync& sync = *r.sync;
      if (sync.remote_updated_at) s.time("remote_updated_at", *sync.remote_updated_at);
      if (sync.pending)
        s.object("pending", [&](ObjectWriter& p) {
          p.text("write_id", sync.pending->write_id).raw("fields", sync.pending->fields_json);
          p.raw("before", sync.pending->before_json);
          if (sync.pending->base_remote_updated_at)
            p.time("base_remote_updated_at", *sync.pending->base_remote_updated_at);
          p.actor("by", sync.pending->by).time("at", sync.pending->at);
        });
      if (sync.conflict)
        s.object("conflict", [&](ObjectWriter& c) {
          c.array("fields", sync.conflict->fields, [&](const std::string& f) { append_string(out, f); });
          c.actor("by", sync.conflict->by).time("at", sync.conflict->at);
        });
      if (sync.error)
        s.object("error", [&](ObjectWriter& e) { e.text("code", sync.error->code).time("at", sync.error->at); });
    });
  w.actor("created_by", r.created_by).time("created_at", r.created_at);
  w.actor("updated_by", r.updated_by).time("updated_at", r.updated_at);
  w.number("revision", r.revision);
  w.array("indexed", r.indexed, [&](const RecordIndexEntry& e) {
    out += '{';
    ObjectWriter(out).text("field", e.field).text("value", e.value);
    out += '}';
  });
  w.array("people", r.people, [&](const RecordPersonEntry& e) {
    out += '{';
    ObjectWriter(out).text("user_id", e.user_id).text("role", e.role);
    out += '}';
  });
  out += '}';
  return out;
}

}  // namespace ruk::store
