#include "ruk/core/agent/tool_outcome.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruk/core/agent/canonical_json.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

std::string_view kind_name(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null: return "null";
    case bj::kind::bool_: return "boolean";
    case bj::kind::int64:
    case bj::kind::uint64: return "integer";
    case bj::kind::double_: return "floating point";
    case bj::kind::string: return "string";
    case bj::kind::array: return "sequence";
    case bj::kind::object: return "map";
  }
  return "value";
}

std::unexpected<std::string> invalid_type(std::string_view field, const bj::value& v, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {} for `{}`", kind_name(v), expected, field));
}

std::unexpected<std::string> missing_field(std::string_view field) {
  return std::unexpected(fmt::format("missing field `{}`", field));
}

}  // namespace

bj::object tool_definition(std::string_view name, std::string_view description, bj::value properties) {
  bj::array required;
  for (auto& property : schema_property_names(properties)) required.push_back(bj::value(std::move(property)));
  return bj::object{{"name", name},
                    {"description", description},
                    {"strict", true},
                    {"eager_input_streaming", true},
                    {"input_schema",
                     {{"type", "object"},
                      {"properties", std::move(properties)},
                      {"required", std::move(required)},
                      {"additionalProperties", false}}}};
}

bj::object nullable_schema(bj::value schema, std::string_view description) {
  return bj::object{{"anyOf", bj::array{std::move(schema), bj::object{{"type", "null"}}}},
                    {"description", description}};
}

bj::object string_schema() { return bj::object{{"type", "string"}}; }

bj::object typed_schema(std::string_view type, std::optional<std::string_view> description) {
  bj::object schema{{"type", type}};
  if (description) schema["description"] = *description;
  return schema;
}

std::vector<std::string> schema_property_names(const bj::value& properties) {
  std::vector<std::string> names;
  if (const auto* object = properties.if_object()) {
    for (const auto& member : *object) names.emplace_back(member.key());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string_view tool_name_of(const bj::value& definition) {
  const auto* object = definition.if_object();
  if (!object) return {};
  const auto* name = object->if_contains("name");
  if (!name || !name->is_string()) return {};
  return name->get_string();
}

ToolOutcome tool_result_from_value(bj::value value, bool is_error, std::string summary) {
  ToolOutcome outcome;
  if (const auto* text = value.if_string()) {
    outcome.content = std::string(*text);
  } else {
    outcome.content = write_sorted(value);
  }
  outcome.summary = std::move(summary);
  outcome.is_error = is_error;
  return outcome;
}

ToolOutcome tool_error_result(std::string_view code, std::string_view message) {
  return tool_result_from_value(bj::object{{"error", {{"code", code}, {"message", message}}}}, true,
                                std::string(message));
}

ToolOutcome tool_error_from_api_error(std::string_view code, std::string_view message) {
  if (code == "not_found" || code == "forbidden" || code == "workspace_content_restricted")
    return tool_error_result("not_found", "Not found in this space");
  if (code == "file_scanning" || code == "file_quarantined" || code == "file_scan_failed")
    return tool_error_result("not_available", "The file has no version that passed the malware scan");
  return tool_error_result(code, message);
}

ToolOutcome tool_input_error(std::string_view error) {
  return tool_error_result("invalid_input", fmt::format("Invalid tool input: {}", error));
}

ToolOutcome unknown_tool(std::string_view name) {
  return tool_error_result("unknown_tool", fmt::format("Unknown tool {}", name));
}

bj::object file_ref(std::string_view file_id, std::optional<std::int64_t> version, std::string_view name,
                    std::optional<std::string_view> path, std::optional<std::string_view> workspace_id) {
  bj::object ref{{"file_id", file_id}};
  if (version) ref["version"] = *version;
  ref["name"] = name;
  if (path) ref["path"] = *path;
  if (workspace_id) ref["workspace_id"] = *workspace_id;
  return ref;
}

Result<bj::object, std::string> tool_input_fields(const bj::value& input, std::initializer_list<std::string_view> fields) {
  if (const auto* object = input.if_object()) return *object;
  if (const auto* array = input.if_array()) {
    if (array->size() != fields.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected a sequence of {} elements", array->size(), fields.size()));
    }
    bj::object object;
    std::size_t i = 0;
    for (const std::string_view field : fields) object[field] = (*array)[i++];
    return object;
  }
  return std::unexpected(fmt::format("invalid type: {}, expected a map", kind_name(input)));
}

Result<std::string, std::string> input_string(const bj::object& input, std::string_view field) {
  const auto* v = input.if_contains(field);
  if (!v) return missing_field(field);
  if (!v->is_string()) return invalid_type(field, *v, "a string");
  return std::string(v->get_string());
}

Result<std::string, std::string> input_string_or(const bj::object& input, std::string_view field,
                                                 std::string_view fallback) {
  if (!input.contains(field)) return std::string(fallback);
  return input_string(input, field);
}

Result<std::optional<std::string>, std::string> input_optional_string(const bj::object& input, std::string_view field) {
  const auto* v = input.if_contains(field);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return invalid_type(field, *v, "a string");
  return std::optional<std::string>(std::string(v->get_string()));
}

Result<bool, std::string> input_bool(const bj::object& input, std::string_view field) {
  const auto* v = input.if_contains(field);
  if (!v) return missing_field(field);
  if (!v->is_bool()) return invalid_type(field, *v, "a boolean");
  return v->get_bool();
}

Result<std::optional<bool>, std::string> input_optional_bool(const bj::object& input, std::string_view field) {
  const auto* v = input.if_contains(field);
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_bool()) return invalid_type(field, *v, "a boolean");
  return std::optional<bool>(v->get_bool());
}

Result<std::optional<std::uint64_t>, std::string> input_optional_unsigned(const bj::object& input,
                                                                          std::string_view field, std::uint64_t max) {
  const auto* v = input.if_contains(field);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  std::optional<std::uint64_t> n;
  if (v->is_uint64()) n = v->get_uint64();
  if (v->is_int64() && v->get_int64() >= 0) n = static_cast<std::uint64_t>(v->get_int64());
  if (!n) return invalid_type(field, *v, "an unsigned integer");
  if (*n > max) return std::unexpected(fmt::format("invalid value: {} is out of range for `{}`", *n, field));
  return n;
}

Result<std::optional<std::vector<std::string>>, std::string> input_optional_strings(const bj::object& input,
                                                                                    std::string_view field) {
  const auto* v = input.if_contains(field);
  if (!v || v->is_null()) return std::optional<std::vector<std::string>>{};
  if (!v->is_array()) return invalid_type(field, *v, "a sequence");
  std::vector<std::string> out;
  for (const auto& element : v->get_array()) {
    if (!element.is_string()) return invalid_type(field, element, "a string");
    out.emplace_back(element.get_string());
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

}  // namespace ruk::agent
