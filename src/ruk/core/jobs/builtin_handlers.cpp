#include "ruk/core/jobs/builtin_handlers.hpp"

#include <boost/json/object.hpp>

#include "ruk/core/jobs/job_kinds.hpp"

namespace ruk::jobs {
namespace {

template <class Payload, class Decode>
Result<Payload, JobError> decode_or_fail(const boost::json::value& payload, Decode decode) {
  auto decoded = decode(payload);
  if (!decoded) return fail(failed_with("invalid_payload", std::move(decoded.error())));
  return std::move(*decoded);
}

}  // namespace

JobPolicy policy_from_kind_limits(std::string_view kind, std::uint32_t concurrency) {
  JobPolicy policy;
  if (const auto limits = job_kind_limits(kind)) {
    policy.timeout = limits->timeout;
    policy.max_attempts = limits->max_attempts;
  }
  policy.concurrency = concurrency;
  return policy;
}

JobPolicy SearchExtractHandler::policy() const { return JobPolicy{}; }

RunOutcome SearchExtractHandler::run(JobContext& context, boost::json::value payload) {
  const SearchExtract p = RUK_TRY((decode_or_fail<SearchExtract>(payload, decode_search_extract)));
  auto chars = extraction_->extract_version_text(context, p);
  if (!chars) return fail(JobError::retry(std::move(chars.error())));
  if (auto recorded = extraction_->record_text_extracted(p, *chars); !recorded) {
    return fail(JobError::retry(std::move(recorded.error())));
  }
  return std::optional<boost::json::value>{};
}

JobPolicy QueueAdvanceHandler::policy() const { return policy_from_kind_limits("conversation.queue_advance", 4); }

RunOutcome QueueAdvanceHandler::run(JobContext& context, boost::json::value payload) {
  const QueueAdvancePayload p = RUK_TRY((decode_or_fail<QueueAdvancePayload>(payload, decode_queue_advance)));
  return queue_->advance_conversation_queue_job(context, p);
}

JobPolicy FilePurgeHandler::policy() const { return policy_from_kind_limits("file.purge", 2); }

RunOutcome FilePurgeHandler::run(JobContext& context, boost::json::value payload) {
  const PurgePayload p = RUK_TRY((decode_or_fail<PurgePayload>(payload, decode_purge)));
  PurgedCounts total;
  const auto purge = [&](const std::string& entry_id) -> Result<void, JobError> {
    if (context.stop.stop_requested()) return fail(JobError::cancelled());
    auto purged = trash_->purge_trash_entry(p.organisation_id, p.workspace_id, entry_id);
    if (!purged) return fail(JobError::retry(std::move(purged.error())));
    total.files += purged->files;
    total.folders += purged->folders;
    total.bytes += purged->bytes;
    return {};
  };
  if (p.entry_id) {
    RUK_CHECK(purge(*p.entry_id));
  } else {
    std::optional<std::string> after;
    do {
      auto page = trash_->list_trash(p.organisation_id, p.workspace_id, after, kTrashPageSize);
      if (!page) return fail(JobError::retry(std::move(page.error())));
      for (const std::string& entry_id : page->entry_ids) RUK_CHECK(purge(entry_id));
      after = page->next_after;
    } while (after);
  }
  return std::optional<boost::json::value>(
      boost::json::object{{"files", total.files}, {"folders", total.folders}, {"bytes", total.bytes}});
}

JobPolicy DataExportHandler::policy() const { return policy_from_kind_limits("gdpr.export", 2); }

RunOutcome DataExportHandler::run(JobContext& context, boost::json::value payload) {
  const ExportPayload p = RUK_TRY((decode_or_fail<ExportPayload>(payload, decode_export)));
  return exports_->run_data_export_job(context, p, setting_);
}

JobPolicy AgentTurnHandler::policy() const { return policy_from_kind_limits("agent.turn", 16); }

RunOutcome AgentTurnHandler::run(JobContext& context, boost::json::value payload) {
  const AgentTurnPayload p = RUK_TRY((decode_or_fail<AgentTurnPayload>(payload, decode_agent_turn)));
  return runner_->run_agent_turn_job(context, p);
}

void AgentTurnHandler::on_finished(const JobRecord& job) {
  if (!job.organisation_id || !job.resource_id) return;
  runner_->close_run_after_job(job);
}

Result<void, std::string> register_builtin_handlers(HandlerMap& handlers, const BuiltinHandlerServices& services) {
  RUK_CHECK(register_job_handler(handlers, "file.purge", std::make_shared<FilePurgeHandler>(services.trash)));
  RUK_CHECK(register_job_handler(handlers, "gdpr.export",
                                 std::make_shared<DataExportHandler>(services.exports, std::nullopt)));
  RUK_CHECK(register_job_handler(handlers, "agent.turn", std::make_shared<AgentTurnHandler>(services.agent)));
  RUK_CHECK(register_job_handler(handlers, "conversation.queue_advance",
                                 std::make_shared<QueueAdvanceHandler>(services.conversation_queue)));
  if (services.extraction) {
    RUK_CHECK(register_job_handler(handlers, "search.extract",
                                   std::make_shared<SearchExtractHandler>(services.extraction)));
  }
  return {};
}

}  // namespace ruk::jobs
