// Bodies of asks and agent mutes, with the payloads an ask carries: a flow step's, an activation
// request's and the waiting turn's continuation. Each record lists its fields once beside its
// declaration; the record codec is instantiated for them here, with the few readers of their own:
// enumerations also named as the one key of an object with a null value ({"flow": null}), and the
// translations of a localised text that may be missing but never null.
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/agent_mute_record.hpp"
#include "ruk/core/store/records/ask_records.hpp"

namespace ruk::store {
namespace bj = boost::json;

namespace {

// Reads an enumeration from its word, or from an object whose one key is the word and whose value
// is null. A missing key is a missing field only for a required one; null is refused either way.
template <class E>
void read_variant(json::FieldReader& reader, std::string_view key, E& out, bool required) {
  const bj::value* value = reader.slot(key);
  if (value == nullptr) {
    if (required) reader.missing(key);
    return;
  }
  if (value->is_null()) {
    reader.null_value(key, json::Want{json::Want::Kind::kWord});
    return;
  }
  if (value->is_object() && value->get_object().size() == 1 && value->get_object().begin()->value().is_null()) {
    const bj::value word(value->get_object().begin()->key());
    if (auto read = reader.enum_value<E>(key, word)) out = *read;
    return;
  }
  if (auto read = reader.enum_value<E>(key, *value)) out = *read;
}

}  // namespace

void read_principal_type(json::FieldReader& reader, std::string_view key, PrincipalType& out) {
  read_variant(reader, key, out, false);
}

void read_activation_target(json::FieldReader& reader, std::string_view key, ActivationTarget& out) {
  read_variant(reader, key, out, true);
}

void read_item_verdict(json::FieldReader& reader, std::string_view key, ItemVerdict& out) {
  read_variant(reader, key, out, true);
}

void read_translation(json::FieldReader& reader, std::string_view key, std::string& out) {
  const bj::value* value = reader.slot(key);
  if (value == nullptr) return;
  if (value->is_null()) {
    reader.null_value(key, json::Want{json::Want::Kind::kString});
    return;
  }
  reader.read(key, *value, out);
}

void write_translation(bj::object& out, std::string_view key, const std::string& text) {
  if (!text.empty()) out.emplace(bj::string_view(key.data(), key.size()), bj::string_view(text.data(), text.size()));
}

// The flow payload holds JSON values as text: one that is not JSON fails the write, before any row.
StoreResult<std::string> write_body(const AskRecord& record) {
  auto text = json::try_record_text(record);
  if (!text) return fail(StoreError::backend(std::move(text).error()));
  return std::move(*text);
}

template <>
StoreResult<AskRecord> read_body<AskRecord>(std::string_view text) {
  return codec::read_stored<AskRecord>(text);
}

RUK_STORE_DESCRIBED_BODY(AgentMuteRecord);

}  // namespace ruk::store
