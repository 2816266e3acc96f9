// The stored form of a record of a collection: compact JSON whose length counts in its
// collection's usage. The record lists its fields once beside its declaration; the source, the
// origin and the two entry sets have stored forms of their own, written here.
#include <string>
#include <string_view>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/stored_record.hpp"

namespace ruk::store {
namespace bj = boost::json;

namespace {

// A described record written after one leading member (the source's provider, the origin's kind).
template <class Record>
bj::object led_by(std::string_view name, std::string_view word, const Record& record) {
  bj::object o;
  o[bj::string_view(name.data(), name.size())] = bj::string_view(word.data(), word.size());
  for (auto& member : json::record_object(record)) o.emplace(member.key(), std::move(member.value()));
  return o;
}

// Reads a described record from the object under `key` after checking its leading word.
template <class Record>
std::optional<Record> read_led(json::FieldReader& reader, std::string_view key, std::string_view name,
                               std::string_view word) {
  const bj::value* v = reader.slot(key);
  if (v == nullptr || !v->is_object()) {
    if (v == nullptr) reader.missing(key);
    else reader.wrong_type(key, *v, json::Want{json::Want::Kind::kRecord});
    return std::nullopt;
  }
  const bj::value* lead = v->get_object().if_contains(bj::string_view(name.data(), name.size()));
  if (lead == nullptr || !lead->is_string() || lead->get_string() != bj::string_view(word.data(), word.size())) {
    reader.nested_fault(key, "`" + std::string(name) + "` must be \"" + std::string(word) + "\"");
    return std::nullopt;
  }
  auto record = json::read_record<Record>(*v, reader.dialect());
  if (!record) {
    reader.nested_fault(key, record.error());
    return std::nullopt;
  }
  return std::move(*record);
}

template <class Entry>
void read_entries(json::FieldReader& reader, std::string_view key, std::set<Entry>& out) {
  const bj::value* v = reader.slot(key);
  if (v == nullptr) return reader.missing(key);
  if (!v->is_array()) return reader.wrong_type(key, *v, json::Want{json::Want::Kind::kRecords});
  for (const auto& item : v->get_array()) {
    auto entry = json::read_record<Entry>(item, reader.dialect());
    if (!entry) return reader.nested_fault(key, entry.error());
    out.insert(std::move(*entry));
  }
}

template <class Entry>
void write_entries(bj::object& out, std::string_view key, const std::set<Entry>& entries) {
  bj::array a;
  a.reserve(entries.size());
  for (const auto& entry : entries) a.push_back(json::record_object(entry));
  out[bj::string_view(key.data(), key.size())] = std::move(a);
}

}  // namespace

void read_record_source(json::FieldReader& reader, std::string_view key, std::optional<GithubItemRef>& out) {
  const bj::value* v = reader.slot(key);
  if (v != nullptr && v->is_object()) {
    const bj::value* provider = v->get_object().if_contains("provider");
    if (provider != nullptr && provider->is_string() && provider->get_string() == "ruk") {
      out.reset();
      return;
    }
  }
  out = read_led<GithubItemRef>(reader, key, "provider", "github");
}

void write_record_source(bj::object& out, std::string_view key, const std::optional<GithubItemRef>& source) {
  const bj::string_view json_key(key.data(), key.size());
  if (!source) {
    bj::object ruk;
    ruk["provider"] = "ruk";
    out[json_key] = std::move(ruk);
    return;
  }
  out[json_key] = led_by("provider", "github", *source);
}

void read_record_origin(json::FieldReader& reader, std::string_view key, std::optional<RecordOrigin>& out) {
  const bj::value* v = reader.slot(key);
  if (v == nullptr || v->is_null()) {
    out.reset();
    return;
  }
  out = read_led<RecordOrigin>(reader, key, "kind", "ask");
}

void write_record_origin(bj::object& out, std::string_view key, const std::optional<RecordOrigin>& origin) {
  if (origin) out[bj::string_view(key.data(), key.size())] = led_by("kind", "ask", *origin);
}

void read_index_entries(json::FieldReader& reader, std::string_view key, std::set<RecordIndexEntry>& out) {
  read_entries(reader, key, out);
}

void write_index_entries(bj::object& out, std::string_view key, const std::set<RecordIndexEntry>& entries) {
  write_entries(out, key, entries);
}

void read_person_entries(json::FieldReader& reader, std::string_view key, std::set<RecordPersonEntry>& out) {
  read_entries(reader, key, out);
}

void write_person_entries(bj::object& out, std::string_view key, const std::set<RecordPersonEntry>& entries) {
  write_entries(out, key, entries);
}

// Its values are JSON texts: one that is not JSON cannot be written.
StoreResult<std::string> write_body(const StoredRecord& record) {
  auto text = json::try_record_text(record);
  if (!text) return fail(StoreError::backend(std::move(text).error()));
  return std::move(*text);
}

template <>
StoreResult<StoredRecord> read_body<StoredRecord>(std::string_view text) {
  return codec::read_stored<StoredRecord>(text);
}

}  // namespace ruk::store
