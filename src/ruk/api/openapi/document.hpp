// The in-memory API document that the route declarations fill: operations with their parameters,
// request bodies, responses and security, kept per path template, and the names of the component
// schemas the routes bring. Built once at start by the task that assembles the router; a plain
// value, not synchronised.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruk::api::openapi {

// A schema written in place: a reference to a component schema by name, or a small inline
// schema. An inline schema without types admits any JSON value.
struct Schema {
  std::string reference;           // the component's name; empty for an inline schema
  std::vector<std::string> types;  // "string", "integer", "null", ...
  std::string format;              // "binary", "int32", "date-time"; empty for none
  std::optional<std::int64_t> minimum;

  [[nodiscard]] bool is_reference() const { return !reference.empty(); }
  friend bool operator==(const Schema&, const Schema&) = default;
};

// "#/components/schemas/" followed by the name.
[[nodiscard]] std::string reference_text(const Schema& schema);

[[nodiscard]] Schema schema_ref(std::string name);
[[nodiscard]] Schema string_schema();
[[nodiscard]] Schema nullable_string_schema();
[[nodiscard]] Schema boolean_schema();
// An unsigned count: integer, format int32, minimum 0 (its range lives in its description).
[[nodiscard]] Schema count_schema();
// Raw bytes: string of format binary.
[[nodiscard]] Schema binary_schema();
[[nodiscard]] Schema any_value_schema();

// Media type to schema, ordered by media type.
using Content = std::map<std::string, Schema>;

struct Response {
  std::string description;
  Content content;  // empty for an answer without a body
  friend bool operator==(const Response&, const Response&) = default;
};

// An operation's responses by the three-character status text, in status order.
using Responses = std::map<std::string, Response>;

// The way responses are declared: entries in order; applied by status, a later entry under a
// status already present replacing the earlier one.
using ResponseList = std::vector<std::pair<std::string, Response>>;

// Applies `list` to `responses` as above.
void apply_responses(Responses& responses, const ResponseList& list);
[[nodiscard]] Responses responses_of(const ResponseList& list);

enum class ParameterLocation { kPath, kQuery, kHeader, kCookie };

struct Parameter {
  std::string name;
  ParameterLocation location = ParameterLocation::kQuery;
  bool required = false;
  std::optional<std::string> description;
  Schema schema;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct RequestBody {
  Content content;
  std::optional<std::string> description;
  bool required = true;
  friend bool operator==(const RequestBody&, const RequestBody&) = default;
};

// One security requirement: the names of the schemes it needs, each with no scopes. The empty
// requirement needs none.
using SecurityRequirement = std::vector<std::string>;

struct Operation {
  std::vector<std::string> tags;
  std::string summary;
  std::optional<std::string> description;
  std::string operation_id;
  std::vector<Parameter> parameters;
  std::optional<RequestBody> request_body;
  Responses responses;
  // Absent: the document's default security applies. One empty requirement: the operation is
  // open to callers without a session, key or token.
  std::optional<std::vector<SecurityRequirement>> security;

  // Whether the operation may be called without credentials.
  [[nodiscard]] bool is_open() const;
  friend bool operator==(const Operation&, const Operation&) = default;
};

enum class Method { kGet, kPut, kPost, kDelete, kOptions, kHead, kPatch, kTrace };
inline constexpr std::size_t kMethodCount = 8;

[[nodiscard]] std::optional<Method> method_from_text(std::string_view text);
[[nodiscard]] std::string_view method_text(Method method);

// One optional operation per method slot of a path template.
struct PathItem {
  std::array<std::optional<Operation>, kMethodCount> operations;

  [[nodiscard]] const std::optional<Operation>& at(Method method) const {
    return operations[static_cast<std::size_t>(method)];
  }
  [[nodiscard]] std::optional<Operation>& at(Method method) { return operations[static_cast<std::size_t>(method)]; }
  [[nodiscard]] std::size_t size() const;
};

// The document's paths and component schemas. The component schemas are held by name: their
// bodies belong to the document base, which fills them when it is built.
struct Document {
  std::map<std::string, PathItem> paths;
  std::set<std::string> component_schemas;

  // Inserts the item at the template, or fills the empty method slots of the item already
  // there; a slot that holds an operation keeps it.
  void add_path_item(const std::string& path, PathItem item);
  // Puts the schemas in order; a name already present takes the later schema.
  void put_component_schemas(const std::vector<std::string>& names);
  // Merges another document into this one: its paths as add_path_item does, its component
  // schemas only where the name is not yet present.
  void merge(Document other);

  // The operation with that id, or nothing.
  [[nodiscard]] const Operation* find_operation(std::string_view operation_id) const;
  [[nodiscard]] std::size_t operation_count() const;
};

}  // namespace ruk::api::openapi
