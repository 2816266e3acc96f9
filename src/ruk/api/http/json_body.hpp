// Request bodies: JsonBody reads a JSON body (content type, size limit, strict parse, user-facing
// aliases) and converts it into a request type, refusing what the type does not declare. Failures
// are ApiError 4xx "invalid_body". Stateless.
//
// A request type describes its fields once and is read by the record codec in the request-body
// dialect (request_body.hpp defines the two functions, in the type's .cpp file):
//   struct CreateThing {
//     std::string name;
//     std::optional<std::string> workspace_id;
//     static Result<CreateThing, std::string> from_json(const boost::json::value& v);
//     static std::span<const std::string_view> json_fields();
//   };
//   RUK_DESCRIBE_REQUEST_BODY(CreateThing, name, workspace_id);
// Older types declare kTypeName and kFields and convert with ObjectReader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/api/http/vocabulary.hpp"
#include "ruk/base/json_record.hpp"
#include "ruk/base/result.hpp"

namespace ruk::json {
class Dialect;
}  // namespace ruk::json

namespace ruk::api {

inline constexpr std::string_view kJsonBodyTypeLeadIn = "Failed to deserialize the JSON body into the target type: ";

// Whether a content type names JSON: application/json or application/*+json, parameters allowed.
[[nodiscard]] bool is_json_content_type(std::string_view content_type);

// Reads the request's body (within the matched route's limit) and parses it.
[[nodiscard]] Result<boost::json::value, ApiError> read_json_value(Request& request);
// As read_json_value, and also takes form data (application/x-www-form-urlencoded) as an object
// of its texts; a name given twice is refused like a repeated key.
[[nodiscard]] Result<boost::json::value, ApiError> read_json_or_form_value(Request& request);

// The 422 of a body that is JSON but does not fit the type.
[[nodiscard]] ApiError json_type_error(std::string_view text);

// The words of a request body's faults, as a strict decoder gives them: "missing field `name`",
// "invalid type: integer `3`, expected a string", "role: unknown variant `boss`, expected one of
// ...". The first fault in field order is reported.
[[nodiscard]] const json::Dialect& request_body_dialect();

template <class T>
[[nodiscard]] std::span<const std::string_view> body_field_names() {
  if constexpr (requires { T::kFields; }) {
    return std::span<const std::string_view>(T::kFields);
  } else {
    return T::json_fields();
  }
}

template <class T>
[[nodiscard]] Result<T, ApiError> json_body(Request& request) {
  auto value = read_json_value(request);
  if (!value) return fail(std::move(value).error());
  if (value->is_object()) accept_user_facing_field_aliases(value->as_object(), body_field_names<T>());
  auto typed = T::from_json(*value);
  if (!typed) return fail(json_type_error(typed.error()));
  return std::move(*typed);
}

// A body sent as JSON or as form data, read into the type as json_body does.
template <class T>
[[nodiscard]] Result<T, ApiError> json_or_form_body(Request& request) {
  auto value = read_json_or_form_value(request);
  if (!value) return fail(std::move(value).error());
  if (value->is_object()) accept_user_facing_field_aliases(value->as_object(), body_field_names<T>());
  auto typed = T::from_json(*value);
  if (!typed) return fail(json_type_error(typed.error()));
  return std::move(*typed);
}

// Reads the members of one JSON object into a type, with the messages of a strict decoder.
class ObjectReader {
 public:
  // Fails when the value is not an object, or (deny_unknown) holds a member outside `fields`.
  [[nodiscard]] static Result<ObjectReader, std::string> open(const boost::json::value& value, std::string_view type_name,
                                                              std::span<const std::string_view> fields,
                                                              bool deny_unknown = true);

  [[nodiscard]] Result<std::string, std::string> required_string(std::string_view name) const;
  // Absent and null both give nothing.
  [[nodiscard]] Result<std::optional<std::string>, std::string> optional_string(std::string_view name) const;
  [[nodiscard]] Result<bool, std::string> bool_or(std::string_view name, bool fallback) const;
  [[nodiscard]] Result<std::optional<bool>, std::string> optional_bool(std::string_view name) const;
  [[nodiscard]] Result<std::optional<std::int64_t>, std::string> optional_i64(std::string_view name) const;
  [[nodiscard]] Result<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view name) const;
  [[nodiscard]] Result<std::optional<std::vector<std::string>>, std::string> optional_string_list(
      std::string_view name) const;
  [[nodiscard]] Result<std::vector<std::string>, std::string> required_string_list(std::string_view name) const;
  // The member as it is, or null when absent.
  [[nodiscard]] const boost::json::value* raw(std::string_view name) const;

 private:
  explicit ObjectReader(const boost::json::object& object) : object_(&object) {}
  const boost::json::object* object_;
};

// "expected `a`", "expected `a` or `b`", "expected one of `a`, `b`, `c`".
[[nodiscard]] std::string expected_one_of(std::span<const std::string_view> names);

// How a decoder names a JSON value in "invalid type" messages: `integer `3``, `string "x"`, `map`...
[[nodiscard]] std::string describe_json_value(const boost::json::value& value);
[[nodiscard]] std::string invalid_type(const boost::json::value& value, std::string_view expected);

}  // namespace ruk::api

// Describes a request body's fields in order; unknown fields are refused and the array form is
// not read. At namespace scope, after the type.
#define RUK_DESCRIBE_REQUEST_BODY(Body, ...)                                                        \
  RUK_DESCRIBE_RECORD(Body, __VA_ARGS__);                                                           \
  constexpr ::ruk::json::RecordOptions json_record_options(const Body*) {                          \
    return ::ruk::json::RecordOptions{.refuse_unknown_keys = true, .array_form = false};            \
  }                                                                                                 \
  static_assert(true)
