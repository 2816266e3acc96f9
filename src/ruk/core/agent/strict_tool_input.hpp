// The strict reader of tool inputs: a JSON object with only the record's keys (each checked for
// its type, the required ones present), or a JSON array of the values in field order. Its one-line
// errors name the offending key or value, for the model to correct its call. Pure; safe from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"

namespace ruk::agent {

enum class InputType : std::uint8_t {
  kText,
  kSigned64,
  kUnsigned32,
  kUnsigned64,
  kVariant,  // one of `variants`, as a string or as a one-key map whose value is null
};

enum class Presence : std::uint8_t {
  kRequired,
  kOptional,   // absent or null
  kDefaulted,  // may be absent; null is the wrong type
};

struct InputField {
  std::string_view name;
  InputType type = InputType::kText;
  Presence presence = Presence::kOptional;
  std::span<const std::string_view> variants = {};
};

struct InputRecord {
  std::string_view name;
  std::span<const InputField> fields;
};

// The fields given, by name, with nulls of optional fields left out and variants as their name.
[[nodiscard]] Result<boost::json::object, std::string> read_strict_input(const boost::json::value& input,
                                                                         const InputRecord& record);

}  // namespace ruk::agent
