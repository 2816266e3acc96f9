// Describing a record once for the JSON record codec: RUK_DESCRIBE_RECORD lists its fields in the
// order of their JSON keys (Boost.Describe), and an optional `json_field_forms` says how the few
// irregular fields are stored. Light on purpose, for record headers; the templates that read and
// write described records live in json_record_codec.hpp, for .cpp files only. Pure declarations.
//
//   struct Mute { std::string user_id; std::optional<Instant> until; bool loud = false; };
//   RUK_DESCRIBE_RECORD(Mute, user_id, until, loud);
//   constexpr auto json_field_forms(const Mute*) {
//     return std::tuple{json::field(&Mute::until, json::Presence::kOmitNone),
//                       json::field(&Mute::loud, json::Presence::kDefault)};
//   }
#pragma once

#include <boost/describe/class.hpp>

#include <string_view>
#include <tuple>

namespace boost::json {
class object;
class value;
}  // namespace boost::json

namespace ruk::json {

class FieldReader;

// How a field is read when its key is absent or null, and whether it is written when it holds
// nothing. Whatever the presence, a present value of the wrong kind is refused.
enum class Presence : unsigned char {
  // A std::optional: absent or null reads as none, none is written as null. Any other type is
  // required: absent is a missing field, null is refused.
  kNatural,
  // A std::optional whose none is left out of the written object.
  kOmitNone,
  // Absent keeps the record's default (a std::optional's none); null is refused, except by a
  // std::optional.
  kDefault,
  // Absent or null keeps the record's default.
  kDefaultOrNull,
  // As kDefaultOrNull, and the key is left out when the value equals the record's default (a
  // std::optional's none).
  kOmitDefault,
  // As kDefault (null refused), and the key is left out when the value equals the record's
  // default: an empty list written only when it holds something.
  kOmitDefaultNoNull,
};

// How a field's value is stored when not in the natural form of its C++ type.
enum class Shape : unsigned char {
  kNatural,
  kBytes,     // a std::string of bytes, as an array of integers 0..255
  kJsonText,  // a std::string holding JSON text, embedded as that JSON value (or a vector of them)
  kInt32,     // a std::int64_t kept within the signed 32-bit range
};

// How one field departs from the natural form. A field with `read` and `write` is stored in a form
// of its own: they work on the enclosing object, so one field may span several keys.
template <class Record, class Member>
struct FieldForm {
  using ReadFn = void (*)(FieldReader& reader, std::string_view key, Member& out);
  using WriteFn = void (*)(boost::json::object& out, std::string_view key, const Member& value);

  Member Record::*member = nullptr;
  Presence presence = Presence::kNatural;
  Shape shape = Shape::kNatural;
  ReadFn read = nullptr;
  WriteFn write = nullptr;
};

template <class Record, class Member>
[[nodiscard]] constexpr FieldForm<Record, Member> field(Member Record::*member, Presence presence,
                                                        Shape shape = Shape::kNatural) {
  return {member, presence, shape, nullptr, nullptr};
}

template <class Record, class Member>
[[nodiscard]] constexpr FieldForm<Record, Member> field(Member Record::*member, Shape shape) {
  return {member, Presence::kNatural, shape, nullptr, nullptr};
}

// `presence` only says whether the array form may leave the field out (any but kNatural and
// kOmitNone may); the functions handle absence and null themselves.
template <class Record, class Member>
[[nodiscard]] constexpr FieldForm<Record, Member> custom_field(
    Member Record::*member, typename FieldForm<Record, Member>::ReadFn read,
    typename FieldForm<Record, Member>::WriteFn write, Presence presence = Presence::kNatural) {
  return {member, presence, Shape::kNatural, read, write};
}

// Record-wide choices, given by an optional `json_record_options(const Record*)`.
struct RecordOptions {
  bool refuse_unknown_keys = false;  // else unknown keys are skipped with their values
  bool array_form = true;            // also read a JSON array of the field values in key order
};

}  // namespace ruk::json

// Describes a record's public fields in the order of their JSON keys and names it for messages
// ("struct Record with 3 elements"). At namespace scope, after the record.
#define RUK_DESCRIBE_RECORD(Record, ...)                                          \
  BOOST_DESCRIBE_STRUCT(Record, (), (__VA_ARGS__))                                \
  constexpr std::string_view json_record_name(const Record*) { return #Record; } \
  static_assert(true)
