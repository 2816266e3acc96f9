// The messages exchanged with the sandbox service about one session: the subjects of requests, a
// progress chunk, the session reply, the stored size of a session, and the errors a session
// stopped for its environment turns into. Pure readers; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/sandbox/sandbox_error.hpp"

namespace ruk::sandbox {

enum class SessionRequest : std::uint8_t { kBash, kEdit, kLoad, kInterrupt, kStop, kAppLog, kAppTool };

// "ruk.sandbox.v1.session.{key}.{kind}".
[[nodiscard]] std::string session_subject(std::string_view session_key, SessionRequest kind);

struct ProgressChunk {
  std::string stream;
  std::string data;
  friend bool operator==(const ProgressChunk&, const ProgressChunk&) = default;
};

struct SessionReply {
  std::string output;
  bool is_error = false;
  std::optional<std::int32_t> exit_code;
  bool timed_out = false;
  bool truncated = false;
  bool restarted = false;
  std::optional<std::string> gone;
  std::optional<std::string> error_code;
  // What the save-back after the command did, as the service reported it.
  std::optional<boost::json::value> saved;
  std::optional<boost::json::value> pending;
  std::optional<boost::json::value> result;
  bool dispatched = false;
};

// Each reads one JSON value (object, unknown keys ignored, or array in field order) and fails
// with the reader's words.
[[nodiscard]] Result<ProgressChunk, std::string> parse_progress_chunk(std::string_view bytes);
[[nodiscard]] Result<SessionReply, std::string> parse_session_reply(std::string_view bytes);
// The stored size of a session: none when null or absent; a text that is no size name fails.
[[nodiscard]] Result<std::optional<std::string>, std::string> parse_stored_tier(std::string_view bytes);

// The error a session ended with this code for its environment reports; none for other codes.
[[nodiscard]] std::optional<SandboxError> environment_error(std::string_view code,
                                                            const std::optional<std::string>& environment);

// "/" followed by the path without its leading "/" characters.
[[nodiscard]] std::string display_path(std::string_view path);

}  // namespace ruk::sandbox
