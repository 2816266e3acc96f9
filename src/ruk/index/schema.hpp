// How an index document is laid out in the engine: the 31 fields in their fixed order with their
// types and options (recorded in every index and compared when one is opened), the term prefix of
// each searchable field, the value slots of the numeric ones, and the stored fields a hit is
// read from. Internal to the index; stateless.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ruk/index/vocabulary.hpp"

namespace ruk::index::schema {

enum class Field : std::uint8_t {
  kId, kKind, kWorkspaceId, kEntryId, kConversationId, kChannelId, kMessageId, kReaders, kAuthor, kStatus,
  kCreatedAt, kUpdatedAt, kRevision, kEditedAt, kTitle, kPath, kBody,
  kTitleEn, kBodyEn, kTitleDe, kBodyDe, kTitleFr, kBodyFr, kTitleEs, kBodyEs, kTitleIt, kBodyIt,
  kTitleEl, kBodyEl, kTitleHu, kBodyHu,
};
inline constexpr std::size_t kFieldCount = 31;

// The text recorded in an index's metadata under kSchemaKey: every field's name, type and
// options in order. Another order or option is another schema.
inline constexpr std::string_view kSchemaKey = "ruk.schema";
[[nodiscard]] const std::string& descriptor();

// The term prefix of a field whose values are terms (whole-value fields and analysed texts).
[[nodiscard]] std::string_view prefix(Field field);
[[nodiscard]] Field stemmed_title(Lang lang);
[[nodiscard]] Field stemmed_body(Lang lang);

// The value slots of the numeric fields, each value a sortable 8-byte text.
enum Slot : std::uint32_t { kUpdatedAtSlot = 0, kCreatedAtSlot = 1, kRevisionSlot = 2, kEditedAtSlot = 3 };
// Big-endian with the sign bit flipped, so the texts sort as the numbers do.
[[nodiscard]] std::string sortable(std::int64_t value);
[[nodiscard]] std::string sortable(std::uint64_t value);
[[nodiscard]] std::optional<std::int64_t> from_sortable(std::string_view bytes);

// The stored fields of one document: each is absent, a text or a number.
using StoredValue = std::variant<std::string, std::int64_t, std::uint64_t>;
struct StoredFields {
  std::array<std::optional<StoredValue>, kFieldCount> values;

  void set(Field field, StoredValue value) { values[static_cast<std::size_t>(field)] = std::move(value); }
  [[nodiscard]] const std::optional<StoredValue>& get(Field field) const {
    return values[static_cast<std::size_t>(field)];
  }
  // The value when it is a text (a number counts as missing).
  [[nodiscard]] std::optional<std::string> text(Field field) const;
  [[nodiscard]] std::optional<std::int64_t> i64(Field field) const;
  [[nodiscard]] std::optional<std::uint64_t> u64(Field field) const;
};

// The stored fields as the engine's document data, and back. Bytes that do not decode give the
// fields read up to the damage.
[[nodiscard]] std::string encode_stored(const StoredFields& fields);
[[nodiscard]] StoredFields decode_stored(std::string_view data);

}  // namespace ruk::index::schema
