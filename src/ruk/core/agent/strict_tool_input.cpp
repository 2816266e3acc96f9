#include "ruk/core/agent/strict_tool_input.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "ruk/base/json.hpp"

namespace ruk::agent {
namespace bj = boost::json;
namespace {

// What a value is, as the errors name it.
std::string unexpected_value(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null: return "null";
    case bj::kind::bool_: return fmt::format("boolean `{}`", v.get_bool());
    case bj::kind::int64: return fmt::format("integer `{}`", v.get_int64());
    case bj::kind::uint64: return fmt::format("integer `{}`", v.get_uint64());
    case bj::kind::double_: return fmt::format("floating point `{}`", json::write(v));
    case bj::kind::string: return fmt::format("string {}", json::write(v));
    case bj::kind::array: return "sequence";
    case bj::kind::object: return "map";
  }
  return "value";
}

std::string quoted_list(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  return "one of " + quoted_list(names);
}

std::string type_error(const bj::value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_value(v), expected);
}

Result<bj::value, std::string> integer_in(const bj::value& v, std::string_view type, std::int64_t min,
                                          std::uint64_t max) {
  if (v.is_int64()) {
    const std::int64_t n = v.get_int64();
    if (n < min || (n >= 0 && static_cast<std::uint64_t>(n) > max))
      return std::unexpected(fmt::format("invalid value: {}, expected {}", unexpected_value(v), type));
    return v;
  }
  if (v.is_uint64()) {
    if (v.get_uint64() > max)
      return std::unexpected(fmt::format("invalid value: {}, expected {}", unexpected_value(v), type));
    return v;
  }
  return std::unexpected(type_error(v, type));
}

Result<bj::value, std::string> variant_of(const bj::value& v, std::span<const std::string_view> variants) {
  std::string_view name;
  if (v.is_string()) {
    name = v.get_string();
  } else if (const auto* map = v.if_object()) {
    if (map->size() != 1) return std::unexpected(type_error(v, "map with a single key"));
    name = map->begin()->key();
    if (std::find(variants.begin(), variants.end(), name) != variants.end() && !map->begin()->value().is_null())
      return std::unexpected(type_error(map->begin()->value(), "unit variant"));
  } else {
    return std::unexpected(type_error(v, "string or map"));
  }
  if (std::find(variants.begin(), variants.end(), name) == variants.end())
    return std::unexpected(fmt::format("unknown variant `{}`, expected {}", name, expected_names(variants)));
  return bj::value(name);
}

Result<bj::value, std::string> field_value(const InputField& field, const bj::value& v) {
  switch (field.type) {
    case InputType::kText:
      if (!v.is_string()) return std::unexpected(type_error(v, "a string"));
      return v;
    case InputType::kSigned64:
      return integer_in(v, "i64", std::numeric_limits<std::int64_t>::min(),
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case InputType::kUnsigned32: return integer_in(v, "u32", 0, std::numeric_limits<std::uint32_t>::max());
    case InputType::kUnsigned64: return integer_in(v, "u64", 0, std::numeric_limits<std::uint64_t>::max());
    case InputType::kVariant: return variant_of(v, field.variants);
  }
  return v;
}

Result<void, std::string> take(bj::object& out, const InputField& field, const bj::value& v) {
  if (v.is_null() && field.presence == Presence::kOptional) return {};
  auto value = field_value(field, v);
  if (!value) return std::unexpected(std::move(value.error()));
  out[field.name] = std::move(*value);
  return {};
}

}  // namespace

Result<bj::object, std::string> read_strict_input(const bj::value& input, const InputRecord& record) {
  std::vector<std::string_view> names;
  for (const auto& field : record.fields) names.push_back(field.name);
  const std::string description = fmt::format("struct {}", record.name);
  bj::object out;

  if (const auto* array = input.if_array()) {
    if (array->size() != record.fields.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} element{}", array->size(), description,
                                         record.fields.size(), record.fields.size() == 1 ? "" : "s"));
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (auto taken = take(out, record.fields[i], (*array)[i]); !taken) return std::unexpected(taken.error());
    }
    return out;
  }
  const auto* object = input.if_object();
  if (object == nullptr) return std::unexpected(type_error(input, description));
  for (const auto& entry : *object) {
    const auto field = std::find_if(record.fields.begin(), record.fields.end(),
                                    [&](const InputField& f) { return f.name == entry.key(); });
    if (field == record.fields.end()) {
      if (names.empty()) return std::unexpected(fmt::format("unknown field `{}`, there are no fields", entry.key()));
      return std::unexpected(fmt::format("unknown field `{}`, expected {}", entry.key(), expected_names(names)));
    }
    if (auto taken = take(out, *field, entry.value()); !taken) return std::unexpected(taken.error());
  }
  for (const auto& field : record.fields) {
    if (field.presence == Presence::kRequired && !object->contains(field.name))
      return std::unexpected(fmt::format("missing field `{}`", field.name));
  }
  return out;
}

}  // namespace ruk::agent
