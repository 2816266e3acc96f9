// The terms someone accepted (organisations and users).
#pragma once

#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

struct TermsAcceptance {
  std::string version;
  Instant accepted_at;
  friend bool operator==(const TermsAcceptance&, const TermsAcceptance&) = default;
};
RUK_DESCRIBE_RECORD(TermsAcceptance, version, accepted_at);

}  // namespace ruk::store
