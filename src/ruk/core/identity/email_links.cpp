#include "ruk/core/identity/email_links.hpp"

#include <boost/json.hpp>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/vault/sealed_box.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::identity {

std::string email_request_json(const EmailRequest& request) {
  boost::json::object o;
  o["template"] = request.template_name;
  o["locale"] = request.locale;
  o["to"] = request.to;
  o["recipient_name"] = request.recipient_name ? boost::json::value(*request.recipient_name) : boost::json::value(nullptr);
  o["organisation_id"] = request.organisation_id;
  boost::json::object vars;
  for (const auto& [k, v] : request.vars) vars[k] = v;
  o["vars"] = std::move(vars);
  boost::json::object dates;
  for (const auto& [k, v] : request.dates) dates[k] = format_rfc3339(v);
  o["dates"] = std::move(dates);
  if (request.time_zone) o["time_zone"] = *request.time_zone;
  return json::write(o);
}

Result<store::OutboxEvent, AuthError> email_requested_event(const IdentityContext& ctx, const std::string& request_id,
                                                            const std::optional<std::string>& actor,
                                                            const EmailRequest& request) {
  if (!ctx.email_request_key) return fail(InternalFault{"no key seals e-mail requests"});
  auto sealed = vault::seal_secret(*ctx.email_request_key, email_request_json(request), request_id);
  if (!sealed) return fail(InternalFault{"sealing an e-mail request failed"});
  events::v1::EmailRequested message;
  message.set_email_id(request_id);
  message.set_template_(request.template_name);
  auto event = outbox_event(actor ? std::optional<std::string_view>(*actor) : std::nullopt, request.organisation_id,
                            events::Payload::of<events::PayloadKind::email_requested>(std::move(message)), ctx.now());
  event.email = store::PendingEmail{request_id, std::move(*sealed)};
  return event;
}

Result<store::OutboxEvent, AuthError> request_email(const IdentityContext& ctx, const std::optional<std::string>& actor,
                                                    const std::string& organisation_id,
                                                    const std::string& template_name,
                                                    const store::UserRecord& recipient,
                                                    std::map<std::string, std::string> vars,
                                                    std::map<std::string, Instant> dates) {
  EmailRequest request;
  request.template_name = template_name;
  request.locale = std::string(store::to_text(domain::normalize_locale(recipient.locale)));
  request.to = recipient.email;
  request.recipient_name = recipient.display_name;
  request.organisation_id = organisation_id;
  request.vars = std::move(vars);
  request.dates = std::move(dates);
  return email_requested_event(ctx, new_uuid_v7_string(), actor, request);
}

Result<void, AuthError> ensure_email_available(const IdentityContext& ctx) {
  if (ctx.email_available()) return {};
  return fail(Refusal::kEmailUnavailable);
}

Result<void, AuthError> send_password_reset_link(const IdentityContext& ctx,
                                                 const store::OrganisationRecord& organisation,
                                                 const store::UserRecord& user,
                                                 const std::optional<std::string>& actor) {
  if (!ctx.provider->capabilities().password_reset) {
    return fail(IdentityError::unsupported("password reset"));
  }
  RUK_CHECK(require_sign_in_method_enabled(organisation));
  RUK_CHECK(ensure_email_available(ctx));
  auto subject = RUK_TRY(linked_identity_subject(user));
  auto code = ctx.provider->request_password_reset(subject);
  if (!code) return fail(code.error());
  const std::string link = ctx.settings.public_address + "/password/reset/" + organisation.slug + "?user=" + user.id +
                           "&code=" + form_urlencode(*code);
  events::v1::PasswordResetRequested message;
  message.set_user_id(user.id);
  message.set_requested_by(actor.value_or(""));
  auto reset_event = outbox_event(actor ? std::optional<std::string_view>(*actor) : std::nullopt, organisation.id,
                                  events::Payload::of<events::PayloadKind::user_password_reset_requested>(std::move(message)),
                                  ctx.now());
  auto email = RUK_TRY(request_email(ctx, actor, organisation.id, "password-reset", user, {{"reset_url", link}},
                                     {{"expires_at", ctx.now().plus(std::chrono::seconds(3600))}}));
  const store::OutboxEvent events[] = {std::move(reset_event), std::move(email)};
  auto appended = ctx.stores->outbox_store->append_outbox(events);
  if (!appended) return fail(appended.error());
  return {};
}

Result<store::OrganisationRecord, AuthError> find_link_organisation(const IdentityContext& ctx, std::string_view client,
                                                                    std::string_view slug, std::string_view scope,
                                                                    std::string_view user_id) {
  auto organisation = RUK_TRY(organisation_by_slug(ctx, slug));
  if (!organisation) {
    RUK_CHECK(check_sign_in_attempts(ctx, client, std::nullopt));
    return fail(Refusal::kLinkInvalid);
  }
  RUK_CHECK(check_sign_in_attempts_for(ctx, client, scope, organisation->id, user_id));
  return std::move(*organisation);
}

Result<std::string, AuthError> linked_identity_subject(const store::UserRecord& user) {
  if (!user.identity) return fail(Refusal::kLinkInvalid);
  return user.identity->subject;
}

Result<void, AuthError> require_sign_in_method_enabled(const store::OrganisationRecord& organisation) {
  if (!effective_login_methods(organisation).password) return fail(Refusal::kMethodDisabled);
  return {};
}

Result<void, AuthError> notify_identity_user_change(const IdentityContext& ctx, const store::UserRecord& user) {
  if (!user.identity || !ctx.provider->capabilities().user_management) return {};
  auto ended = ctx.provider->end_identity_sessions(user.identity->subject);
  if (!ended && ended.error().kind != IdentityError::Kind::kNotFound) {
    return fail(ended.error());
  }
  return {};
}

}  // namespace ruk::identity
