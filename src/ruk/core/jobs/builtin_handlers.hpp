// The handlers the Local organisation registers: "file.purge", "gdpr.export", "agent.turn",
// "conversation.queue_advance" and "search.extract". Each decodes its payload (an undecodable
// one fails the job with "invalid_payload" before any domain code runs) and hands it to one
// operation of another area, declared here as a small interface the runtime supplies.
// Handlers hold no mutable state: one handler serves every running job of its kind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/jobs/builtin_payloads.hpp"
#include "ruk/core/jobs/job_handler.hpp"

namespace ruk::jobs {

// Text extraction of a file version and the event that announces it.
class TextExtraction {
 public:
  virtual ~TextExtraction() = default;
  // Reads the version, extracts its text and stores it for search (or removes stored text when
  // there is none); answers the number of characters.
  virtual Result<std::uint64_t, std::string> extract_version_text(JobContext& context, const SearchExtract& payload) = 0;
  // Appends the "file.text_extracted" event of the payload's organisation and space to the outbox.
  virtual Result<void, std::string> record_text_extracted(const SearchExtract& payload, std::uint64_t chars) = 0;
};

class ConversationQueue {
 public:
  virtual ~ConversationQueue() = default;
  // Moves the conversation's queue on after the run; Retry for passing failures.
  virtual RunOutcome advance_conversation_queue_job(JobContext& context, const QueueAdvancePayload& payload) = 0;
};

struct TrashPage {
  std::vector<std::string> entry_ids;
  std::optional<std::string> next_after;  // present while more entries follow
};

struct PurgedCounts {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
};

class TrashPurging {
 public:
  virtual ~TrashPurging() = default;
  virtual Result<TrashPage, std::string> list_trash(const std::string& organisation_id, const std::string& workspace_id,
                                                    const std::optional<std::string>& after, std::uint32_t limit) = 0;
  virtual Result<PurgedCounts, std::string> purge_trash_entry(const std::string& organisation_id,
                                                              const std::string& workspace_id,
                                                              const std::string& entry_id) = 0;
};

class DataExports {
 public:
  virtual ~DataExports() = default;
  virtual RunOutcome run_data_export_job(JobContext& context, const ExportPayload& payload,
                                         const std::optional<std::string>& setting) = 0;
};

// The agent turn runner shared by every "agent.turn" job.
class AgentTurnRunner {
 public:
  virtual ~AgentTurnRunner() = default;
  // Runs the assistant's turn and, once it ended, queues the conversation's queue advance.
  virtual RunOutcome run_agent_turn_job(JobContext& context, const AgentTurnPayload& payload) = 0;
  // Records the end of the conversation's active turn with the job's final status.
  virtual void close_run_after_job(const JobRecord& job) = 0;
};

inline constexpr std::uint32_t kTrashPageSize = 500;

class SearchExtractHandler final : public JobHandler {
 public:
  explicit SearchExtractHandler(std::shared_ptr<TextExtraction> extraction) : extraction_(std::move(extraction)) {}
  JobPolicy policy() const override;
  RunOutcome run(JobContext& context, boost::json::value payload) override;

 private:
  std::shared_ptr<TextExtraction> extraction_;
};

class QueueAdvanceHandler final : public JobHandler {
 public:
  explicit QueueAdvanceHandler(std::shared_ptr<ConversationQueue> queue) : queue_(std::move(queue)) {}
  JobPolicy policy() const override;
  RunOutcome run(JobContext& context, boost::json::value payload) override;

 private:
  std::shared_ptr<ConversationQueue> queue_;
};

class FilePurgeHandler final : public JobHandler {
 public:
  explicit FilePurgeHandler(std::shared_ptr<TrashPurging> trash) : trash_(std::move(trash)) {}
  JobPolicy policy() const override;
  RunOutcome run(JobContext& context, boost::json::value payload) override;

 private:
  std::shared_ptr<TrashPurging> trash_;
};

class DataExportHandler final : public JobHandler {
 public:
  DataExportHandler(std::shared_ptr<DataExports> exports, std::optional<std::string> setting)
      : exports_(std::move(exports)), setting_(std::move(setting)) {}
  JobPolicy policy() const override;
  RunOutcome run(JobContext& context, boost::json::value payload) override;

 private:
  std::shared_ptr<DataExports> exports_;
  std::optional<std::string> setting_;
};

class AgentTurnHandler final : public JobHandler {
 public:
  explicit AgentTurnHandler(std::shared_ptr<AgentTurnRunner> runner) : runner_(std::move(runner)) {}
  JobPolicy policy() const override;
  RunOutcome run(JobContext& context, boost::json::value payload) override;
  void on_finished(const JobRecord& job) override;

 private:
  std::shared_ptr<AgentTurnRunner> runner_;
};

// The operations the built-in handlers need; "search.extract" is registered only with extraction.
struct BuiltinHandlerServices {
  std::shared_ptr<TrashPurging> trash;
  std::shared_ptr<DataExports> exports;
  std::shared_ptr<AgentTurnRunner> agent;
  std::shared_ptr<ConversationQueue> conversation_queue;
  std::shared_ptr<TextExtraction> extraction;  // null when the organisation has no search index
};

// Registers the five handlers in the Local organisation's order.
[[nodiscard]] Result<void, std::string> register_builtin_handlers(HandlerMap& handlers,
                                                                  const BuiltinHandlerServices& services);

// The policy of a handler whose limits come from the kind table (900 s and 5 attempts without).
[[nodiscard]] JobPolicy policy_from_kind_limits(std::string_view kind, std::uint32_t concurrency);

}  // namespace ruk::jobs
