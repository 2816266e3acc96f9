// Why a job attempt or a job failed: a short lower-case code and a sentence for people.
#pragma once

#include <string>

namespace ruk::jobs {

struct JobFailure {
  std::string code;
  std::string message;
  friend bool operator==(const JobFailure&, const JobFailure&) = default;
};

}  // namespace ruk::jobs
