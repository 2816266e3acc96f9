// The payloads of the built-in job kinds "search.extract", "conversation.queue_advance",
// "file.purge" and "gdpr.export", their readers (see payload_reader.hpp for the accepted shapes)
// and writers. Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"

namespace ruk::jobs {

struct SearchExtract {
  std::string organisation_id;
  std::string workspace_id;
  std::string file_id;
  std::string version_id;
  friend bool operator==(const SearchExtract&, const SearchExtract&) = default;
};

// How a conversation's run ended when it did not succeed; the conversation queue's pause reason.
enum class QueuePauseReason : std::uint8_t { kFailed, kCancelled, kStopped };
[[nodiscard]] std::string_view queue_pause_reason_name(QueuePauseReason reason);

struct QueueAdvancePayload {
  std::string organisation_id;
  std::string conversation_id;
  std::string run_id;
  std::optional<QueuePauseReason> failure;
  friend bool operator==(const QueueAdvancePayload&, const QueueAdvancePayload&) = default;
};

struct PurgePayload {
  std::string organisation_id;
  std::string workspace_id;
  std::optional<std::string> entry_id;  // none: the whole trash of the space
  friend bool operator==(const PurgePayload&, const PurgePayload&) = default;
};

struct ExportPayload {
  std::string organisation_id;
  std::string export_id;
  friend bool operator==(const ExportPayload&, const ExportPayload&) = default;
};

[[nodiscard]] Result<SearchExtract, std::string> decode_search_extract(const boost::json::value& payload);
[[nodiscard]] Result<QueueAdvancePayload, std::string> decode_queue_advance(const boost::json::value& payload);
[[nodiscard]] Result<PurgePayload, std::string> decode_purge(const boost::json::value& payload);
[[nodiscard]] Result<ExportPayload, std::string> decode_export(const boost::json::value& payload);

[[nodiscard]] boost::json::value to_json(const SearchExtract& payload);
[[nodiscard]] boost::json::value to_json(const QueueAdvancePayload& payload);
[[nodiscard]] boost::json::value to_json(const PurgePayload& payload);
[[nodiscard]] boost::json::value to_json(const ExportPayload& payload);

}  // namespace ruk::jobs
