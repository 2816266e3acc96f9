// The stored bodies' side of the JSON record codec: the words of their faults (the stored-body
// dialect), a field reader whose faults are StoreErrors, and small writers for the hand-written
// codecs of irregular bodies. Internal to the codecs (it brings in Boost.JSON). Stateless apart
// from a reader's own object.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ruk/base/json_field_reader.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store::codec {

// Faults name the field ("invalid type for field `id`: expected a string"); a present value's
// fault wins over a missing field; a nested record's fault is reported as it stands.
[[nodiscard]] const json::Dialect& stored_dialect();

// Parses strictly (duplicate keys refused) and requires one JSON object.
[[nodiscard]] StoreResult<boost::json::value> parse_body(std::string_view text);
[[nodiscard]] std::string write_object(const boost::json::object& object);

// A string's text as a Boost.JSON string view, for writing it as a value or a key.
[[nodiscard]] inline boost::json::string_view sv(const std::string& s) { return {s.data(), s.size()}; }

// A field reader in the stored-body dialect whose outcome is a StoreResult.
class FieldReader : public json::FieldReader {
 public:
  explicit FieldReader(const boost::json::object& object) : json::FieldReader(object, stored_dialect()) {}

  using json::FieldReader::absorb;
  void absorb(const StoreError& nested) { fault(nested.text()); }
  [[nodiscard]] StoreResult<void> finish() const;
};

// Writers of optional values: absent as null.
[[nodiscard]] boost::json::value opt_value(const std::optional<std::string>& v);
[[nodiscard]] boost::json::value opt_value(const std::optional<Instant>& v);
[[nodiscard]] boost::json::value time_value(Instant t);
[[nodiscard]] boost::json::value strings_value(const std::vector<std::string>& v);
template <class E>
[[nodiscard]] boost::json::value enum_value(E e) {
  auto w = to_text(e);
  return boost::json::value(boost::json::string_view(w.data(), w.size()));
}
template <class E>
  requires std::is_enum_v<E>
[[nodiscard]] boost::json::value opt_value(const std::optional<E>& v) {
  return v ? enum_value(*v) : boost::json::value(nullptr);
}
// Parses stored JSON text to embed it; fails for text that is not JSON.
[[nodiscard]] StoreResult<boost::json::value> embedded_json(std::string_view text, std::string_view key);

// Runs a hand-written reader over a parsed body.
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
