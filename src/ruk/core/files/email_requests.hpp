// What the file operations need of e-mail: an e-mail request to a person, handed back as the
// "email.requested" event that the caller stores with its change. The notifications area
// implements it; without one no e-mail is requested. Implementations are shared: safe from any
// thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/files/file_error.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::files {

struct EmailRequest {
  std::string template_name;
  std::string to;
  std::string recipient_name;
  std::optional<std::string> locale;  // none: the e-mail service's default
  std::string organisation_id;
  std::vector<std::pair<std::string, std::string>> vars;  // in this order
  std::vector<std::pair<std::string, Instant>> dates;
};

class EmailRequests {
 public:
  virtual ~EmailRequests() = default;
  [[nodiscard]] virtual FileResult<store::OutboxEvent> request_email(const EmailRequest& request,
                                                                     const std::optional<std::string>& actor) = 0;
};

}  // namespace ruk::files
