#include "ruk/core/jobs/job_status_event.hpp"

#include <boost/json/object.hpp>

#include "ruk/core/jobs/job_transport.hpp"

namespace ruk::jobs {

std::string_view job_status_name(store::JobStatus status) { return store::to_text(status); }

boost::json::value job_status_data(const store::JobRecord& record) {
  boost::json::object data;
  data["status"] = job_status_name(record.status);
  data["attempts"] = record.attempts;
  if (record.error) {
    data["error"] = boost::json::object{{"code", record.error->code}, {"message", record.error->message}};
  } else {
    data["error"] = nullptr;
  }
  return data;
}

void publish_job_status(JobTransport& transport, const store::JobRecord& record) {
  (void)transport.publish_event(record.id, JobEvent{std::string(kJobStatusEvent), job_status_data(record)});
}

}  // namespace ruk::jobs
