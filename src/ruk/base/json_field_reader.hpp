// Reading the members of one JSON object by name, remembering the first fault: the engine under
// the record codec (json_record_codec.hpp) and under the hand-written readers of irregular
// fields. A Dialect words the faults, so that each family of readers keeps its own texts.
// A FieldReader borrows its object and dialect; use it on one thread.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::json {

// What a reader wanted where it found something else.
struct Want {
  enum class Kind : unsigned char {
    kString,
    kBoolean,
    kI32,
    kU32,
    kI64,
    kU64,
    kByte,
    kDateTime,  // an RFC 3339 text
    kWord,      // an enumeration's text
    kJson,      // any JSON value
    kRecord,    // an object (or the array form) of the record named `record`
    kMap,       // an object of entries
    kArray,     // an array of other values
    kStrings,   // an array of texts
    kRecords,   // an array of records named `record`
    kBytes,     // an array of integers 0..255
  };
  // Implicit, so that a bare kind reads as what it is: reader.required(key, Want::Kind::kWord).
  constexpr Want(Kind kind, std::string_view record = {}) : kind(kind), record(record) {}
  Kind kind;
  std::string_view record;
};

// The words of the faults. Each method answers the whole message.
class Dialect {
 public:
  virtual ~Dialect() = default;
  // Whether a missing field is reported only when no present value is faulty (else the first
  // fault in field order wins, missing or not).
  [[nodiscard]] virtual bool missing_yields_to_faults() const = 0;
  [[nodiscard]] virtual std::string not_a_record(const boost::json::value& found, std::string_view record) const = 0;
  [[nodiscard]] virtual std::string unknown_field(std::string_view key,
                                                  std::span<const std::string_view> fields) const = 0;
  [[nodiscard]] virtual std::string missing_field(std::string_view key) const;
  [[nodiscard]] virtual std::string wrong_type(std::string_view key, const boost::json::value& found,
                                               Want want) const = 0;
  // An item of an array or map of another kind than its elements.
  [[nodiscard]] virtual std::string wrong_item_type(std::string_view key, const boost::json::value& item,
                                                    Want item_want, Want container) const = 0;
  [[nodiscard]] virtual std::string null_value(std::string_view key, Want want) const = 0;
  [[nodiscard]] virtual std::string out_of_range(std::string_view key, const boost::json::value& found,
                                                 Want want) const = 0;
  [[nodiscard]] virtual std::string bad_date_time(std::string_view key, std::string_view text) const = 0;
  [[nodiscard]] virtual std::string unknown_variant(std::string_view key, std::string_view word,
                                                    std::span<const std::string_view> words) const = 0;
  // A fault inside the nested record, array item or map entry under `key`.
  [[nodiscard]] virtual std::string nested(std::string_view key, std::string_view inner) const = 0;
};

// "invalid length 2, expected struct Mute with 3 elements" and "..., expected fewer elements in
// array": the array form's faults, the same in every dialect.
[[nodiscard]] std::string array_too_short(std::size_t length, std::string_view record, std::size_t fields);
[[nodiscard]] std::string array_too_long(std::size_t length);

class FieldReader {
 public:
  FieldReader(const boost::json::object& object, const Dialect& dialect) : object_(object), dialect_(dialect) {}

  [[nodiscard]] const Dialect& dialect() const { return dialect_; }
  [[nodiscard]] const boost::json::object& object() const { return object_; }
  // The member under `key` as it is (null included), or nullptr when absent.
  [[nodiscard]] const boost::json::value* slot(std::string_view key) const;
  [[nodiscard]] bool has(std::string_view key) const { return slot(key) != nullptr; }

  // ---- faults: the first of each kind is kept
  void fault(std::string message);
  void missing(std::string_view key);
  void wrong_type(std::string_view key, const boost::json::value& found, Want want);
  void null_value(std::string_view key, Want want);
  void nested_fault(std::string_view key, std::string_view inner);
  [[nodiscard]] bool failed() const { return fault_.has_value() || missing_.has_value(); }
  // The fault to report, worded by the dialect; success when there is none.
  [[nodiscard]] Result<void, std::string> finish() const;

  // ---- readers of a present value: false when it does not fit, the fault remembered
  bool read(std::string_view key, const boost::json::value& v, std::string& out);
  bool read(std::string_view key, const boost::json::value& v, bool& out);
  bool read(std::string_view key, const boost::json::value& v, std::int32_t& out);
  bool read(std::string_view key, const boost::json::value& v, std::uint32_t& out);
  bool read(std::string_view key, const boost::json::value& v, std::int64_t& out);
  bool read(std::string_view key, const boost::json::value& v, std::uint64_t& out);
  bool read(std::string_view key, const boost::json::value& v, Instant& out);
  bool read_int(std::string_view key, const boost::json::value& v, std::int64_t min, std::int64_t max, Want want,
                std::int64_t& out);
  // The index of the word `v` names among `words`.
  bool read_word(std::string_view key, const boost::json::value& v, std::span<const std::string_view> words,
                 std::size_t& index);
  bool read_bytes(std::string_view key, const boost::json::value& v, std::string& out);
  bool read_strings(std::string_view key, const boost::json::value& v, std::vector<std::string>& out);
  // Any value, as compact canonical JSON text.
  void read_json_text(const boost::json::value& v, std::string& out);

  // ---- by name, for hand-written readers. Required fields: absent is missing (a default value is
  // answered, so a reader reads every field in order and asks finish() once); null is refused.
  std::string str(std::string_view key);
  bool boolean(std::string_view key);
  std::int64_t i64(std::string_view key, std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
  std::uint64_t u64(std::string_view key, std::uint64_t max = UINT64_MAX);
  std::int32_t i32(std::string_view key) { return static_cast<std::int32_t>(i64(key, INT32_MIN, INT32_MAX)); }
  std::uint32_t u32(std::string_view key) { return static_cast<std::uint32_t>(u64(key, UINT32_MAX)); }
  Instant instant(std::string_view key);
  std::vector<std::string> strings(std::string_view key);
  std::string bytes(std::string_view key);
  std::string any_json(std::string_view key);  // null is a value here
  // Optional fields: absent or null read as none.
  std::optional<std::string> opt_str(std::string_view key);
  std::optional<bool> opt_boolean(std::string_view key);
  std::optional<std::int64_t> opt_i64(std::string_view key, std::int64_t min = INT64_MIN,
                                      std::int64_t max = INT64_MAX);
  std::optional<std::uint64_t> opt_u64(std::string_view key, std::uint64_t max = UINT64_MAX);
  std::optional<std::int32_t> opt_i32(std::string_view key);
  std::optional<Instant> opt_instant(std::string_view key);
  std::optional<std::vector<std::string>> opt_strings(std::string_view key);
  std::optional<std::string> opt_any_json(std::string_view key);  // null reads as none

  // An enumeration read from its word (`json_enum_words(E)`, found by argument-dependent lookup).
  template <class E>
  E enumeration(std::string_view key, E fallback) {
    const auto* v = required(key, Want{Want::Kind::kWord});
    return v ? enum_value<E>(key, *v).value_or(fallback) : fallback;
  }
  template <class E>
  std::optional<E> opt_enumeration(std::string_view key) {
    const auto* v = present(key);
    return v ? enum_value<E>(key, *v) : std::nullopt;
  }
  template <class E>
  std::optional<E> enum_value(std::string_view key, const boost::json::value& v) {
    std::size_t index = 0;
    if (!read_word(key, v, json_enum_words(E{}), index)) return std::nullopt;
    return static_cast<E>(index);
  }

  // The member when present and not null.
  const boost::json::value* present(std::string_view key);
  // As present(), but absence is remembered as missing and null refused.
  const boost::json::value* required(std::string_view key, Want want);
  // A nested object; a value of another kind is remembered as a fault.
  const boost::json::object* object_at(std::string_view key, bool is_required, std::string_view record = {});
  // The fault of a nested reader, taken as this reader's fault under `key`.
  void absorb(std::string_view key, const FieldReader& inner);

  template <class F>
  auto within(std::string_view key, const boost::json::object& o, F&& fill)
      -> std::optional<std::invoke_result_t<F, FieldReader&>> {
    FieldReader in(o, dialect_);
    auto value = fill(in);
    if (in.failed()) {
      absorb(key, in);
      return std::nullopt;
    }
    return value;
  }
  // The nested object under `key` read by `fill`; absent (or null, when not required) is none.
  template <class F>
  auto nested(std::string_view key, bool is_required, F&& fill) -> std::optional<std::invoke_result_t<F, FieldReader&>> {
    const boost::json::object* o = object_at(key, is_required);
    if (!o) return std::nullopt;
    return within(key, *o, std::forward<F>(fill));
  }

 private:
  const boost::json::object& object_;
  const Dialect& dialect_;
  std::optional<std::string> fault_;
  std::optional<std::string> missing_;
  bool missing_first_ = false;
};

}  // namespace ruk::json
