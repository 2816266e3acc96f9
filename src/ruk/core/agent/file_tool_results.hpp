// Small shared pieces of the file tools' answers: the `version` and `link` every file item
// carries, file references marked with a connected space, a search hit's path, and the
// normalisers the executor uses. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

// Sets `version` (null without one) and `link` ("ruk-file:{id}", then "@{version}" with one),
// replacing keys already there.
void add_version_and_link(boost::json::object& item, std::string_view file_id, std::optional<std::int64_t> version);

// When the space read is not the conversation's own, every file reference names it.
void mark_other_space_refs(ToolOutcome& output, std::string_view space_id, std::string_view conversation_space_id);

// "/" + the hit's folder names (its path text split at " / ", empty pieces dropped) + its name,
// joined with "/".
[[nodiscard]] std::string search_hit_path(std::optional<std::string_view> folder_path, std::string_view name);

[[nodiscard]] std::string_view entry_kind_text(bool is_file);
// The text when it holds a character that is not white space (kept untrimmed); else none.
[[nodiscard]] std::optional<std::string> non_blank(std::optional<std::string> text);
[[nodiscard]] std::string or_space_id(std::optional<std::string> space_id, std::string_view fallback);

}  // namespace ruk::agent
