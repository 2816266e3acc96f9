// The job kinds the Local organisation runs, registered in a fixed order with their limits:
// "file.purge", "gdpr.export", "agent.turn", "conversation.queue_advance" and, with a data
// directory, "search.extract". A kind whose service has not been built yet is still registered
// (so features can ask for it) with a handler that fails each job for good, saying so.
// Built once at start, before the worker; handlers are shared by the worker's threads.
#pragma once

#include <memory>

#include "ruk/core/jobs/builtin_handlers.hpp"
#include "ruk/core/jobs/job_handler.hpp"

namespace ruk::local {

// Registers the kinds in order; stops the process on a kind name that breaks the rule (a faulty
// build). Any service left null gets the failing stand-in; `services.extraction` null leaves
// "search.extract" out.
[[nodiscard]] jobs::HandlerMap local_job_handlers(const jobs::BuiltinHandlerServices& services);

}  // namespace ruk::local
