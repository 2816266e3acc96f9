// Building blocks of the record codecs: a reader that takes typed fields out of a parsed JSON
// object and remembers the first fault, and small writers of optional values. Internal to the
// codecs (it brings in Boost.JSON). Stateless apart from the reader's own object.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store::codec {

// Parses strictly (duplicate keys refused) and requires one JSON object.
[[nodiscard]] StoreResult<boost::json::value> parse_body(std::string_view text);
[[nodiscard]] std::string write_object(const boost::json::object& object);

// A string's text as a Boost.JSON string view, for writing it as a value or a key.
[[nodiscard]] inline boost::json::string_view sv(const std::string& s) { return {s.data(), s.size()}; }

class FieldReader {
 public:
  explicit FieldReader(const boost::json::object& object) : object_(object) {}

  // Required fields: a missing key is remembered (the first in field order wins) and a default
  // value answered, so the caller reads every field in order and asks finish() once.
  std::string str(std::string_view key);
  bool boolean(std::string_view key);
  std::int64_t i64(std::string_view key, std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
  std::uint64_t u64(std::string_view key, std::uint64_t max = UINT64_MAX);
  Instant instant(std::string_view key);
  std::vector<std::string> strings(std::string_view key);
  std::string bytes(std::string_view key);  // an array of integers 0..255
  std::string any_json(std::string_view key);  // any value, as compact JSON text
  std::int32_t i32(std::string_view key) { return static_cast<std::int32_t>(i64(key, INT32_MIN, INT32_MAX)); }
  std::uint32_t u32(std::string_view key) { return static_cast<std::uint32_t>(u64(key, UINT32_MAX)); }

  // Optional fields: missing or null read as absent.
  std::optional<std::string> opt_str(std::string_view key);
  std::optional<bool> opt_boolean(std::string_view key);
  std::optional<std::int64_t> opt_i64(std::string_view key, std::int64_t min = INT64_MIN,
                                      std::int64_t max = INT64_MAX);
  std::optional<std::uint64_t> opt_u64(std::string_view key, std::uint64_t max = UINT64_MAX);
  std::optional<Instant> opt_instant(std::string_view key);
  std::optional<std::vector<std::string>> opt_strings(std::string_view key);
  std::optional<std::string> opt_any_json(std::string_view key);  // a JSON null reads as absent
  std::optional<std::int32_t> opt_i32(std::string_view key) {
    auto v = opt_i64(key, INT32_MIN, INT32_MAX);
    return v ? std::optional(static_cast<std::int32_t>(*v)) : std::nullopt;
  }

  [[nodiscard]] bool has(std::string_view key) const { return object_.contains(boost::json::string_view(key.data(), key.size())); }
  // The value under `key` when present and not null, for nested objects and enums.
  const boost::json::value* present(std::string_view key);
  // As present(), but a missing key is remembered as missing.
  const boost::json::value* required(std::string_view key);
  // A nested object; a value of another type is remembered as a fault.
  const boost::json::object* object_at(std::string_view key, bool is_required);
  // An inner object read by `fill` from its own reader; a faulty one reads as nullopt, its fault
  // remembered here.
  template <class F>
  auto within(const boost::json::object& o, F&& fill) -> std::optional<std::invoke_result_t<F, FieldReader&>> {
    FieldReader in(o);
    auto value = fill(in);
    if (auto done = in.finish(); !done) {
      absorb(done.error());
      return std::nullopt;
    }
    return value;
  }
  // The nested object under `key` read as within(); absent (or null, when not required) reads as
  // nullopt.
  template <class F>
  auto nested(std::string_view key, bool is_required, F&& fill)
      -> std::optional<std::invoke_result_t<F, FieldReader&>> {
    const boost::json::object* o = object_at(key, is_required);
    if (!o) return std::nullopt;
    return within(*o, std::forward<F>(fill));
  }

  template <class E>
  E enumeration(std::string_view key, E fallback) {
    const auto* v = required(key);
    return v ? enum_value<E>(key, *v).value_or(fallback) : fallback;
  }
  template <class E>
  std::optional<E> opt_enumeration(std::string_view key) {
    const auto* v = present(key);
    return v ? enum_value<E>(key, *v) : std::nullopt;
  }
  template <class E>
  std::optional<E> enum_value(std::string_view key, const boost::json::value& v) {
    if (!v.is_string()) {
      wrong_type(key, "a string");
      return std::nullopt;
    }
    std::string_view text(v.get_string().data(), v.get_string().size());
    if (auto e = enum_from_text<E>(text)) return e;
    std::string allowed;
    for (auto w : EnumWords<E>::kWords) {
      if (!allowed.empty()) allowed += ", ";
      allowed += "`" + std::string(w) + "`";
    }
    fault("unknown variant `" + std::string(text) + "` for field `" + std::string(key) +
          "`, expected one of " + allowed);
    return std::nullopt;
  }

  void fault(std::string message);
  void wrong_type(std::string_view key, std::string_view expected);
  void absorb(const StoreError& nested);
  [[nodiscard]] bool failed() const { return fault_.has_value() || missing_.has_value(); }
  // The first fault of a present value, else the first missing required field.
  [[nodiscard]] StoreResult<void> finish() const;

 private:
  const boost::json::object& object_;
  std::optional<std::string> fault_;
  std::optional<std::string> missing_;
};

// Writers of optional values: absent as null.
[[nodiscard]] boost::json::value opt_value(const std::optional<std::string>& v);
[[nodiscard]] boost::json::value opt_value(const std::optional<Instant>& v);
[[nodiscard]] boost::json::value time_value(Instant t);
[[nodiscard]] boost::json::value strings_value(const std::vector<std::string>& v);
[[nodiscard]] boost::json::value bytes_value(std::string_view bytes);
template <class E>
[[nodiscard]] boost::json::value enum_value(E e) {
  auto w = to_text(e);
  return boost::json::value(boost::json::string_view(w.data(), w.size()));
}
template <class N>
  requires std::is_arithmetic_v<N>
[[nodiscard]] boost::json::value opt_value(const std::optional<N>& v) {
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}
template <class E>
  requires std::is_enum_v<E>
[[nodiscard]] boost::json::value opt_value(const std::optional<E>& v) {
  return v ? enum_value(*v) : boost::json::value(nullptr);
}
// Parses stored JSON text to embed it; fails for text that is not JSON.
[[nodiscard]] StoreResult<boost::json::value> embedded_json(std::string_view text, std::string_view key);

// Runs a reader over a parsed body: the common frame of every read_body.
template <class T>
StoreResult<T> read_object(std::string_view text, const std::function<T(FieldReader&)>& fill) {
  auto value = parse_body(text);
  if (!value) return fail(value.error());
  FieldReader reader(value->get_object());
  T record = fill(reader);
  if (auto done = reader.finish(); !done) return fail(done.error());
  return record;
}

}  // namespace ruk::store::codec
