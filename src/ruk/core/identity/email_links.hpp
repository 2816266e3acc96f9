// E-mailed links of sign-in: the sealed e-mail request every link e-mail travels in, the
// password-reset link, and the checks shared by the endpoints that receive a link.
// Stateless; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

struct EmailRequest {
  std::string template_name;
  std::string locale;
  std::string to;
  std::optional<std::string> recipient_name;
  std::string organisation_id;
  std::map<std::string, std::string> vars;  // written in ascending key order
  std::map<std::string, Instant> dates;
  std::optional<std::string> time_zone;
};

// The request as compact JSON, keys in the fixed order.
[[nodiscard]] std::string email_request_json(const EmailRequest& request);

// The "email.requested" outbox record: the request sealed with its id as associated data.
[[nodiscard]] Result<store::OutboxEvent, AuthError> email_requested_event(const IdentityContext& ctx,
                                                                          const std::string& request_id,
                                                                          const std::optional<std::string>& actor,
                                                                          const EmailRequest& request);

// An e-mail of a template to a person of the organisation, as the e-mail service asks for it.
[[nodiscard]] Result<store::OutboxEvent, AuthError> request_email(const IdentityContext& ctx,
                                                                  const std::optional<std::string>& actor,
                                                                  const std::string& organisation_id,
                                                                  const std::string& template_name,
                                                                  const store::UserRecord& recipient,
                                                                  std::map<std::string, std::string> vars,
                                                                  std::map<std::string, Instant> dates);

// Refusal::kEmailUnavailable when this installation cannot send e-mail.
[[nodiscard]] Result<void, AuthError> ensure_email_available(const IdentityContext& ctx);

// Mints a reset code at the provider and queues the link e-mail with its two events.
[[nodiscard]] Result<void, AuthError> send_password_reset_link(const IdentityContext& ctx,
                                                               const store::OrganisationRecord& organisation,
                                                               const store::UserRecord& user,
                                                               const std::optional<std::string>& actor);

// The link's organisation, after counting the attempt; Refusal::kLinkInvalid for an unknown slug.
[[nodiscard]] Result<store::OrganisationRecord, AuthError> find_link_organisation(const IdentityContext& ctx,
                                                                                  std::string_view client,
                                                                                  std::string_view slug,
                                                                                  std::string_view scope,
                                                                                  std::string_view user_id);

// The subject of the person's linked identity, or Refusal::kLinkInvalid.
[[nodiscard]] Result<std::string, AuthError> linked_identity_subject(const store::UserRecord& user);

// Refusal::kMethodDisabled when the organisation does not allow passwords.
[[nodiscard]] Result<void, AuthError> require_sign_in_method_enabled(const store::OrganisationRecord& organisation);

// Ends the person's sign-in sessions at the provider when it manages users; not-found is fine.
[[nodiscard]] Result<void, AuthError> notify_identity_user_change(const IdentityContext& ctx,
                                                                  const store::UserRecord& user);

}  // namespace ruk::identity
