// Why a job attempt or a job failed: a short lower-case code and a sentence for people. The record
// type is the job store's; the worker's fixed failures are built here.
#pragma once

#include "ruk/core/store/records/job_record.hpp"

namespace ruk::jobs {

using store::JobFailure;

}  // namespace ruk::jobs
