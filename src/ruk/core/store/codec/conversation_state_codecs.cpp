// Bodies beside a conversation's log: queued messages, pause reasons, feedback and forks. Each
// record lists its fields once beside its declaration; the record codec is instantiated for it here.
#include "ruk/base/json.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"

namespace ruk::store {
namespace bj = boost::json;

namespace {

// The form that names a variant as the one key of an object with a null value: {"user": null}.
std::optional<std::string_view> variant_named_by_object(const bj::value& value) {
  if (!value.is_object() || value.get_object().size() != 1) return std::nullopt;
  const auto& entry = *value.get_object().begin();
  if (!entry.value().is_null()) return std::nullopt;
  return std::string_view(entry.key().data(), entry.key().size());
}

}  // namespace

void read_principal_type(json::FieldReader& reader, std::string_view key, MemberType& out) {
  if (!reader.has(key)) return;
  const bj::value* value = reader.required(key, json::Want::Kind::kWord);
  if (!value) return;
  if (auto name = variant_named_by_object(*value)) {
    if (auto type = enum_from_text<MemberType>(*name)) {
      out = *type;
    } else {
      reader.fault("unknown variant `" + std::string(*name) + "` for field `" + std::string(key) + "`");
    }
    return;
  }
  if (auto type = reader.enum_value<MemberType>(key, *value)) out = *type;
}

RUK_STORE_DESCRIBED_BODY(QueuedMessageRecord);
RUK_STORE_DESCRIBED_BODY(FeedbackRecord);
RUK_STORE_DESCRIBED_BODY(ForkRecord);

// Hand-written: the column holds a bare enumeration word, not a record.
std::string write_pause_reason(QueuePauseReason reason) {
  std::string out;
  ruk::json::write_string(out, to_text(reason));
  return out;
}

StoreResult<QueuePauseReason> read_pause_reason(std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (!parsed) return fail(StoreError::backend(parsed.error().message));
  std::string_view word;
  if (parsed->is_string()) {
    word = std::string_view(parsed->get_string().data(), parsed->get_string().size());
  } else if (auto name = variant_named_by_object(*parsed)) {
    word = *name;  // the form older writers used
  } else {
    return fail(StoreError::backend("invalid type: expected a string"));
  }
  if (auto r = enum_from_text<QueuePauseReason>(word)) return *r;
  return fail(StoreError::backend("unknown variant `" + std::string(word) +
                                  "`, expected one of `failed`, `cancelled`, `stopped`"));
}

}  // namespace ruk::store
