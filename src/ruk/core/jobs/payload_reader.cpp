#include "ruk/core/jobs/payload_reader.hpp"

#include <fmt/format.h>

namespace ruk::jobs {

std::string_view json_type_word(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return "boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
      return "integer";
    case boost::json::kind::double_:
      return "floating point";
    case boost::json::kind::string:
      return "string";
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  return "value";
}

namespace {

std::string expected_one_of(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += (names.size() == 2 ? " or " : ", ");
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

Result<std::size_t, std::string> variant_named(std::string_view name, std::span<const std::string_view> variants) {
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == name) return i;
  }
  return fail(fmt::format("unknown variant `{}`, expected {}{}", name, variants.size() > 2 ? "one of " : "",
                          expected_one_of(variants)));
}

}  // namespace

Result<std::size_t, std::string> read_variant(const boost::json::value& value,
                                              std::span<const std::string_view> variants) {
  if (value.is_string()) return variant_named(value.as_string(), variants);
  if (value.is_object()) {
    const auto& object = value.as_object();
    if (object.size() != 1) return fail(std::string("invalid type: map, expected map with a single key"));
    const auto& entry = *object.begin();
    const std::size_t index = RUK_TRY(variant_named(entry.key(), variants));
    if (!entry.value().is_null()) {
      return fail(fmt::format("invalid type: {}, expected unit variant", json_type_word(entry.value())));
    }
    return index;
  }
  return fail(fmt::format("invalid type: {}, expected string or map", json_type_word(value)));
}

Result<PayloadFields, std::string> PayloadFields::open(const boost::json::value& value, const PayloadShape& shape) {
  std::vector<const boost::json::value*> values(shape.fields.size(), nullptr);
  if (value.is_object()) {
    for (const auto& entry : value.as_object()) {
      bool known = false;
      for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i] == entry.key()) {
          values[i] = &entry.value();
          known = true;
        }
      }
      if (!known && shape.refuse_unknown_keys) {
        return fail(fmt::format("unknown field `{}`, expected {}", std::string_view(entry.key()),
                                expected_one_of(shape.fields)));
      }
    }
    for (std::size_t i = 0; i < shape.required; ++i) {
      if (values[i] == nullptr) return fail(fmt::format("missing field `{}`", shape.fields[i]));
    }
    return PayloadFields(&shape, std::move(values));
  }
  if (value.is_array()) {
    const auto& array = value.as_array();
    if (array.size() < shape.required) {
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements", array.size(), shape.name,
                              shape.fields.size()));
    }
    if (array.size() > shape.fields.size()) {
      return fail(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
    }
    for (std::size_t i = 0; i < array.size(); ++i) values[i] = &array[i];
    return PayloadFields(&shape, std::move(values));
  }
  return fail(fmt::format("invalid type: {}, expected struct {}", json_type_word(value), shape.name));
}

std::string PayloadFields::field_error(std::size_t index, std::string_view what) const {
  return fmt::format("{} for field `{}`", what, shape_->fields[index]);
}

Result<std::string, std::string> PayloadFields::text(std::size_t index) const {
  const boost::json::value* v = values_[index];
  if (v == nullptr) return fail(fmt::format("missing field `{}`", shape_->fields[index]));
  if (!v->is_string()) return fail(field_error(index, fmt::format("invalid type: {}, expected a string", json_type_word(*v))));
  return std::string(v->as_string());
}

Result<std::optional<std::string>, std::string> PayloadFields::optional_text(std::size_t index) const {
  const boost::json::value* v = values_[index];
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail(field_error(index, fmt::format("invalid type: {}, expected a string", json_type_word(*v))));
  return std::optional<std::string>(std::string(v->as_string()));
}

Result<bool, std::string> PayloadFields::flag(std::size_t index, bool when_absent) const {
  const boost::json::value* v = values_[index];
  if (v == nullptr) return when_absent;
  if (!v->is_bool()) return fail(field_error(index, fmt::format("invalid type: {}, expected a boolean", json_type_word(*v))));
  return v->as_bool();
}

Result<Instant, std::string> PayloadFields::date_time(std::size_t index) const {
  const std::string text = RUK_TRY(this->text(index));
  if (auto parsed = parse_rfc3339(text)) return *parsed;
  return fail(field_error(index, "invalid value, expected an RFC 3339 formatted date and time string"));
}

Result<std::size_t, std::string> PayloadFields::variant(std::size_t index,
                                                        std::span<const std::string_view> variants) const {
  const boost::json::value* v = values_[index];
  if (v == nullptr) return fail(fmt::format("missing field `{}`", shape_->fields[index]));
  auto read = read_variant(*v, variants);
  if (!read) return fail(field_error(index, read.error()));
  return *read;
}

}  // namespace ruk::jobs
