// The terms someone accepted (organisations and users).
#pragma once

#include <string>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct TermsAcceptance {
  std::string version;
  Instant accepted_at;
  friend bool operator==(const TermsAcceptance&, const TermsAcceptance&) = default;
};

}  // namespace ruk::store
