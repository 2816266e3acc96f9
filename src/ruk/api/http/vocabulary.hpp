// The user-facing vocabulary: the code says workspace, workflow and automation where people see
// space and flow. Rewrites texts and field names, and renames user-facing aliases in request
// bodies and query strings. Safe from any thread; the alias cache guards itself.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/fwd.hpp>

namespace ruk::api {

// The user-facing form of a text; nothing when the text is excluded or nothing changes.
[[nodiscard]] std::optional<std::string> rewrite_to_user_facing(std::string_view text);

// The user-facing alias of a field name, served from a process-wide cache. The returned view
// stays valid until the process ends.
[[nodiscard]] std::optional<std::string_view> user_facing_text(std::string_view field_name);

// Moves members sent under a field's user-facing name to the field's own name (top level only).
void accept_user_facing_field_aliases(boost::json::object& body, std::span<const std::string_view> field_names);

// (alias, field) when the field has an alias that is not itself one of the fields.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> user_facing_alias_for_field(
    std::span<const std::string_view> field_names, std::string_view field);

// The query string with aliases renamed to their fields; nothing when no field has an alias.
[[nodiscard]] std::optional<std::string> rewrite_query_aliases(std::string_view query,
                                                               std::span<const std::string_view> field_names);

// The URI with its query replaced.
[[nodiscard]] std::string uri_with_query(std::string_view uri, std::string_view query);

}  // namespace ruk::api
