// Transcript compaction: the size estimate of a request, the rule that every request starts at the
// newest compaction block, the plain-text rendering of a transcript for a summary model, and the
// summary call whose answer is appended to the transcript as a compaction block. Pure functions
// and one call that runs on the turn's task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/model_client.hpp"

namespace ruk::agent {

// The model loop compacts above this estimate of a request body.
inline constexpr std::uint64_t kCompactionThreshold = 70'000;

// The instruction a summary is written under (also the provider-side compaction's instruction).
[[nodiscard]] std::string_view summary_instruction();

[[nodiscard]] std::uint64_t estimate_tokens(const boost::json::value& value);
// The messages from the newest compaction block on (that block's message cut to start at it).
[[nodiscard]] boost::json::array messages_since_compaction(const boost::json::array& transcript);
[[nodiscard]] std::string truncate_middle(std::string_view text, std::size_t max);
[[nodiscard]] std::optional<std::string> render_content_block(const boost::json::value& block);
[[nodiscard]] std::string content_text(const boost::json::value& content);
[[nodiscard]] bool is_context_only_message(const boost::json::value& message);

struct RenderedMessage {
  bool person_text = false;
  std::string text;
};
[[nodiscard]] std::optional<RenderedMessage> render_transcript_message(const boost::json::value& message);

// The transcript as the summary model reads it: what fits of the newest, the oldest and the
// person's latest message, then the newest others that fit whole, with one marker per gap.
[[nodiscard]] std::string transcript_text(const boost::json::array& transcript);

// The request that asks the summary model for a summary of the transcript text.
[[nodiscard]] ModelRequest summary_request(std::string_view summary_model, std::string_view transcript_text);

// The compaction block of a summary written by the model: {"type", "content", "endpoint"?}.
[[nodiscard]] boost::json::object compaction_block(std::string summary, std::string_view summary_model);

struct CompactionFailure {
  bool stopped = false;  // the run was stopped meanwhile
  ModelError error;
};

// Writes a summary of the transcript with the summary model and appends it to the transcript as
// a compaction block in a new assistant message. Nothing is appended on failure.
[[nodiscard]] Result<void, CompactionFailure> compact_transcript(ModelClient& client, std::string_view summary_model,
                                                                 boost::json::array& transcript, std::stop_token stop);

}  // namespace ruk::agent
