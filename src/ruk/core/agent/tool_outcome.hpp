// Tools as the model sees them and what every tool executor answers: the definition builders with
// their JSON-schema parts, the outcome record, its constructors from a value or an error, and the
// reader of a tool's input (an object, or an array of the fields in declaration order).
// Values and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/run_events.hpp"

namespace ruk::agent {

struct ToolOutcome {
  std::string content;  // what the model receives; structured results as compact JSON
  std::string summary;  // the short line people see with the call
  boost::json::array files;  // FileRef values in the chat message's form
  std::vector<InvalidatedResource> invalidates;
  boost::json::array blocks;  // further content blocks for the model, after the text
  std::optional<boost::json::value> view;  // a ToolView in the chat message's form
  bool is_error = false;
};

// {"description", "eager_input_streaming": true, "input_schema": {...}, "name", "strict": true};
// every property is required (an optional one is nullable) and no other is allowed.
[[nodiscard]] boost::json::object tool_definition(std::string_view name, std::string_view description,
                                                  boost::json::value properties);
// {"anyOf": [schema, {"type": "null"}], "description": description}
[[nodiscard]] boost::json::object nullable_schema(boost::json::value schema, std::string_view description);
[[nodiscard]] boost::json::object string_schema();
// A plain schema of the type with the description inside it (none: without one).
[[nodiscard]] boost::json::object typed_schema(std::string_view type, std::optional<std::string_view> description = {});
[[nodiscard]] std::vector<std::string> schema_property_names(const boost::json::value& properties);
// The tool's "name", or "" when it has no string name.
[[nodiscard]] std::string_view tool_name_of(const boost::json::value& definition);

// The value's text when it is a string, else its compact JSON with sorted keys.
[[nodiscard]] ToolOutcome tool_result_from_value(boost::json::value value, bool is_error, std::string summary);
// content {"error":{"code","message"}}, summary the message.
[[nodiscard]] ToolOutcome tool_error_result(std::string_view code, std::string_view message);
// The outcome of an API error by its machine code: lookups that fail or are refused read as
// "not_found", unscanned files as "not_available", the rest keep their code and message.
[[nodiscard]] ToolOutcome tool_error_from_api_error(std::string_view code, std::string_view message);
// "invalid_input" with "Invalid tool input: {error}".
[[nodiscard]] ToolOutcome tool_input_error(std::string_view error);
// "unknown_tool" "Unknown tool {name}".
[[nodiscard]] ToolOutcome unknown_tool(std::string_view name);

// A FileRef value: {"file_id", "version"?, "name", "path"?, "workspace_id"?}.
[[nodiscard]] boost::json::object file_ref(std::string_view file_id, std::optional<std::int64_t> version,
                                           std::string_view name, std::optional<std::string_view> path = {},
                                           std::optional<std::string_view> workspace_id = {});

// A tool input as an object of its declared fields: an object is taken as it is (unknown keys stay
// and are ignored by the getters), an array must hold exactly one element per field. Errors read
// "invalid type: ...", "invalid length ...".
[[nodiscard]] Result<boost::json::object, std::string> tool_input_fields(const boost::json::value& input,
                                                                         std::initializer_list<std::string_view> fields);

// Typed reads of one field; a JSON null counts as absent for the optional ones.
[[nodiscard]] Result<std::string, std::string> input_string(const boost::json::object& input, std::string_view field);
[[nodiscard]] Result<std::string, std::string> input_string_or(const boost::json::object& input,
                                                               std::string_view field, std::string_view fallback);
[[nodiscard]] Result<std::optional<std::string>, std::string> input_optional_string(const boost::json::object& input,
                                                                                    std::string_view field);
[[nodiscard]] Result<bool, std::string> input_bool(const boost::json::object& input, std::string_view field);
[[nodiscard]] Result<std::optional<bool>, std::string> input_optional_bool(const boost::json::object& input,
                                                                           std::string_view field);
[[nodiscard]] Result<std::optional<std::uint64_t>, std::string> input_optional_unsigned(
    const boost::json::object& input, std::string_view field, std::uint64_t max);
[[nodiscard]] Result<std::optional<std::vector<std::string>>, std::string> input_optional_strings(
    const boost::json::object& input, std::string_view field);

}  // namespace ruk::agent
