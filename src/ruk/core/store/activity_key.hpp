// Position keys of the lists ordered by latest activity (newest first), shared by both stores.
// A key is the item's instant, ":" and its id part. The instant is written as whole milliseconds
// followed by "." and the six further digits of its nanoseconds when they are not zero, so a page
// boundary keeps the exact position; older keys of whole milliseconds still read.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruk::store {

struct ActivityBoundary {
  std::int64_t time_ns;  // INT64_MAX when there is no usable key
  std::string id;        // empty when there is no usable key
};

// "1733400000123:conv" or "1733400000123.000456:conv"; the id part may hold further colons.
[[nodiscard]] std::string encode_activity_key(std::int64_t time_ns, std::string_view id);

// A missing or unreadable key gives the start of the list; that is no error.
[[nodiscard]] ActivityBoundary decode_activity_key(const std::optional<std::string>& key);

// A mention's id part, "conversation/message", as the pair the mention lists order and compare by:
// split at the first "/" (conversation ids hold none); without one it is all conversation id.
struct MentionPosition {
  std::string conversation_id;
  std::string message_id;
};
[[nodiscard]] MentionPosition split_mention_id(std::string_view id);

}  // namespace ruk::store
