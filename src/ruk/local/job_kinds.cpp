#include "ruk/local/job_kinds.hpp"

#include <cstdlib>

#include "ruk/base/log.hpp"

namespace ruk::local {

namespace {

// A kind whose work is not built in this version: every job fails at once, without retries.
class NotYetAvailable final : public jobs::JobHandler {
 public:
  NotYetAvailable(std::string kind, jobs::JobPolicy policy) : kind_(std::move(kind)), policy_(policy) {}
  jobs::JobPolicy policy() const override { return policy_; }
  jobs::RunOutcome run(jobs::JobContext&, boost::json::value) override {
    return fail(jobs::JobError::failed("unavailable", kind_ + " jobs are not available in this build"));
  }

 private:
  std::string kind_;
  jobs::JobPolicy policy_;
};

template <class Handler, class Service>
std::shared_ptr<jobs::JobHandler> handler_or_stand_in(std::string_view kind, std::uint32_t concurrency,
                                                      const std::shared_ptr<Service>& service) {
  if (service) return std::make_shared<Handler>(service);
  return std::make_shared<NotYetAvailable>(std::string(kind), jobs::policy_from_kind_limits(kind, concurrency));
}

void register_or_stop(jobs::HandlerMap& handlers, std::string_view kind, std::shared_ptr<jobs::JobHandler> handler) {
  if (auto registered = jobs::register_job_handler(handlers, kind, std::move(handler)); !registered) {
    spdlog::critical("{}", registered.error());
    std::abort();
  }
}

}  // namespace

jobs::HandlerMap local_job_handlers(const jobs::BuiltinHandlerServices& services) {
  jobs::HandlerMap handlers;
  register_or_stop(handlers, "file.purge",
                   handler_or_stand_in<jobs::FilePurgeHandler>("file.purge", 2, services.trash));
  std::shared_ptr<jobs::JobHandler> exports =
      std::make_shared<NotYetAvailable>("gdpr.export", jobs::policy_from_kind_limits("gdpr.export", 2));
  if (services.exports) exports = std::make_shared<jobs::DataExportHandler>(services.exports, std::nullopt);
  register_or_stop(handlers, "gdpr.export", std::move(exports));
  register_or_stop(handlers, "agent.turn", handler_or_stand_in<jobs::AgentTurnHandler>("agent.turn", 16, services.agent));
  register_or_stop(handlers, "conversation.queue_advance",
                   handler_or_stand_in<jobs::QueueAdvanceHandler>("conversation.queue_advance", 4,
                                                                  services.conversation_queue));
  if (services.extraction)
    register_or_stop(handlers, "search.extract", std::make_shared<jobs::SearchExtractHandler>(services.extraction));
  return handlers;
}

}  // namespace ruk::local
