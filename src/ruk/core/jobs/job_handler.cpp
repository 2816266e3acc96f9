#include "ruk/core/jobs/job_handler.hpp"

#include "ruk/core/jobs/job_kinds.hpp"

namespace ruk::jobs {

Result<void, std::string> register_job_handler(HandlerMap& handlers, std::string_view kind,
                                               std::shared_ptr<JobHandler> handler) {
  if (!is_valid_job_kind(kind)) return fail("invalid job type " + std::string(kind));
  handlers.insert_or_assign(std::string(kind), std::move(handler));
  return {};
}

std::shared_ptr<JobHandler> handler_for_kind(const HandlerMap& handlers, std::string_view kind) {
  if (auto it = handlers.find(kind); it != handlers.end()) return it->second;
  return nullptr;
}

}  // namespace ruk::jobs
