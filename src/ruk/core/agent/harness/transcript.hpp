// The texts the coding agent is handed in place of the conversation's stored messages: a
// message's text, the last message a person wrote, a transcript within a byte budget, and the file
// paths of attachment blocks. Pure functions over model messages; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

namespace ruk::harness {

// A string content as it is; the text blocks of a list (context blocks left out) joined with "\n".
[[nodiscard]] std::string content_text(const boost::json::value& content);
// From the end: the first user message with text of its own that isn't only injected context.
[[nodiscard]] std::optional<std::size_t> last_person_message(std::span<const boost::json::value> messages);
[[nodiscard]] std::optional<std::string> tool_use_name(const boost::json::value& block);
// The messages before `end`, newest kept first until `budget` (bytes, updated) runs out.
[[nodiscard]] std::string render_transcript(std::span<const boost::json::value> messages, std::size_t end,
                                            std::size_t& budget);
// The paths named by "<attached_files>" blocks, in order.
[[nodiscard]] std::vector<std::string> attached_file_paths(std::span<const boost::json::value> blocks);

}  // namespace ruk::harness
