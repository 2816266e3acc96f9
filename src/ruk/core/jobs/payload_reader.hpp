// Reading a job's JSON payload into a typed record: an object with named keys (other keys
// ignored unless the record is strict) or an array of the values in field order, the required
// fields first. Errors are texts for the job's failure message. Safe from any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::jobs {

struct PayloadShape {
  std::string_view name;  // "SearchExtract"
  std::span<const std::string_view> fields;
  std::size_t required = 0;  // the leading fields that must be present
  bool refuse_unknown_keys = false;
};

class PayloadFields {
 public:
  [[nodiscard]] static Result<PayloadFields, std::string> open(const boost::json::value& value,
                                                               const PayloadShape& shape);

  // The field's value, or null when it is absent.
  [[nodiscard]] const boost::json::value* get(std::size_t index) const { return values_[index]; }

  [[nodiscard]] Result<std::string, std::string> text(std::size_t index) const;
  // Absent or null: none.
  [[nodiscard]] Result<std::optional<std::string>, std::string> optional_text(std::size_t index) const;
  [[nodiscard]] Result<bool, std::string> flag(std::size_t index, bool when_absent) const;
  [[nodiscard]] Result<Instant, std::string> date_time(std::size_t index) const;
  // A unit enumeration written as "name" or {"name": null}; answers the variant's index.
  [[nodiscard]] Result<std::size_t, std::string> variant(std::size_t index,
                                                         std::span<const std::string_view> variants) const;

 private:
  PayloadFields(const PayloadShape* shape, std::vector<const boost::json::value*> values)
      : shape_(shape), values_(std::move(values)) {}
  [[nodiscard]] std::string field_error(std::size_t index, std::string_view what) const;

  const PayloadShape* shape_;
  std::vector<const boost::json::value*> values_;
};

// "null", "boolean", "integer", "floating point", "string", "sequence" or "map".
[[nodiscard]] std::string_view json_type_word(const boost::json::value& value);

// Reads a unit enumeration value on its own (see PayloadFields::variant).
[[nodiscard]] Result<std::size_t, std::string> read_variant(const boost::json::value& value,
                                                            std::span<const std::string_view> variants);

}  // namespace ruk::jobs
