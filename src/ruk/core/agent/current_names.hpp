// The <ruk_names> block of a turn: people renamed after earlier messages named them (in mention
// links, author blocks and earlier names blocks) are told to the model with their current names.
// Pure functions, and one builder that reads the users' names.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"

namespace ruk::agent {

struct NamedParticipant {
  std::string user_id;
  std::string written_name;
  bool markdown_escaped = false;  // a mention label, where "[", "\" and "]" are escaped
};

// A display name made safe for a prompt line: its first 80 characters, "<" and ">" as single angle
// quotation marks, control characters as spaces, trimmed.
[[nodiscard]] std::string sanitise_display_name(std::string_view name);

void collect_named_participants(const boost::json::value& message, std::vector<NamedParticipant>& namings);
[[nodiscard]] std::vector<NamedParticipant> names_in_text(std::string_view text, bool structured, std::size_t index);
[[nodiscard]] std::optional<std::string> current_names_block(const std::vector<NamedParticipant>& namings,
                                                             const std::map<std::string, std::string>& current_names);

using DisplayNameLookup = std::function<Result<std::optional<std::string>, std::string>(const std::string& user_id)>;
// The block for the transcript, reading at most 200 users; none when nobody was renamed or a read
// failed.
[[nodiscard]] std::optional<std::string> build_current_names_block(const boost::json::array& transcript,
                                                                   const DisplayNameLookup& lookup);

}  // namespace ruk::agent
