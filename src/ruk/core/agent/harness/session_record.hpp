// The coding agent's session between turns: its transcript kept in the blob store under a one-line
// header that says which session it is and which messages of the conversation it has seen, and
// the check that decides whether a later turn may resume it. Pure functions and one blob-store
// call; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

namespace ruk::blob {
class BlobStore;
}

namespace ruk::harness {

// Longer transcripts are never stored, and a stored one this long is never resumed.
inline constexpr std::size_t kMaxSessionBody = 33'554'432;

struct SessionHeader {
  std::string session_id;
  std::uint64_t seen = 0;
  std::string prefix;
  std::vector<std::string> own;
  std::vector<std::string> withdrawn;
  friend bool operator==(const SessionHeader&, const SessionHeader&) = default;
};

struct StoredSession {
  SessionHeader header;
  std::string body;
};

// SHA-256 (lower-case hex) of the message's compact JSON text.
[[nodiscard]] std::string message_digest(const boost::json::value& message);
// SHA-256 of the messages' digests joined without separator.
[[nodiscard]] std::string prefix_digest(std::span<const boost::json::value> messages);

[[nodiscard]] SessionHeader new_session_header(std::string session_id, std::span<const boost::json::value> seen,
                                               std::span<const boost::json::value> produced);
// The header as compact JSON, `withdrawn` only when not empty.
[[nodiscard]] std::string header_line(const SessionHeader& header);

// Header and body of a stored text, or none when it is not one (no line break, a bad header, or a
// body over the limit).
[[nodiscard]] std::optional<StoredSession> parse_session_text(std::string_view text);

// The messages said since the session's last reply, or none when the session no longer fits the
// conversation.
[[nodiscard]] std::optional<std::vector<boost::json::value>> resume_check(const SessionHeader& header,
                                                                        std::span<const boost::json::value> messages);

// Stores header and body under the key, or deletes the key when there is none or the body is over
// the limit; a failure of the store is only logged (the next turn starts afresh).
void save_session(blob::BlobStore& blobs, std::string_view key, const std::optional<StoredSession>& session);
// The stored session, or none (nothing stored, unreadable, over the limit).
[[nodiscard]] std::optional<StoredSession> load_session(blob::BlobStore& blobs, std::string_view key);

}  // namespace ruk::harness
