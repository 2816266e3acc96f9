#include "ruk/core/identity/invitations.hpp"

#include "ruk/base/json.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/email_links.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::identity {
namespace {

constexpr int kActivationTries = 5;

// Moves an invited person to active, retrying concurrent changes.
Result<store::UserRecord, AuthError> activate(const IdentityContext& ctx, const store::OrganisationRecord& organisation,
                                              const std::string& user_id) {
  auto& users = *ctx.stores->user_store;
  for (int attempt = 0; attempt < kActivationTries; ++attempt) {
    auto read = RUK_TRY(users.get_user(organisation.id, user_id));
    if (!read || read->status != store::UserStatus::kInvited) return fail(Refusal::kLinkInvalid);
    store::UserRecord after = *read;
    after.status = store::UserStatus::kActive;
    after.invite_sent_at.reset();
    after.updated_at = ctx.now();
    const store::OutboxEvent events[] = {user_updated_event(organisation.id, after.id, {"status"},
                                                            store::to_text(after.role), store::to_text(after.status),
                                                            after.updated_at)};
    auto written = users.update_user(*read, after, events);
    if (written) return after;
    if (!written.error().is_conflict(store::StoreConflict::kUserChanged)) {
      return fail(user_change_failure(written.error()));
    }
  }
  return fail(Refusal::kUserChanged);
}

}  // namespace

Result<AcceptedInvite, AuthError> accept_invite(const IdentityContext& ctx, std::string_view client,
                                                const InviteAcceptance& acceptance) {
  if (!ctx.provider->capabilities().user_management) return fail(IdentityError::unsupported("user management"));
  auto organisation = RUK_TRY(
      find_link_organisation(ctx, client, acceptance.organisation_slug, "invite", acceptance.user_id));
  auto user = RUK_TRY(ctx.stores->user_store->get_user(organisation.id, acceptance.user_id));
  if (!user || user->status != store::UserStatus::kInvited) return fail(Refusal::kLinkInvalid);
  auto subject = RUK_TRY(linked_identity_subject(*user));
  const AcceptKind kind = acceptance.verify ? AcceptKind::kVerify : AcceptKind::kInvite;
  auto accepted = ctx.provider->accept_invite_code(subject, kind, acceptance.code);
  if (!accepted) {
    if (accepted.error().kind == IdentityError::Kind::kUnavailable) return fail(accepted.error());
    return fail(Refusal::kLinkInvalid);
  }
  auto active = RUK_TRY(activate(ctx, organisation, acceptance.user_id));
  auto flow = new_login_flow(organisation.id, "/", ctx.now().unix_seconds());
  flow.stage = LoginStage::kAccepted;
  flow.user_id = active.id;
  const std::string token = random_url_token();
  RUK_CHECK(save_login_flow(ctx, token, flow));
  const auto methods = effective_login_methods(organisation);
  const auto caps = ctx.provider->capabilities();
  return AcceptedInvite{std::move(organisation),
                        std::move(active),
                        methods.password,
                        methods.magic_link && caps.magic_link,
                        methods.passkey && caps.passkeys,
                        token};
}

Result<AcceptedFlow, AuthError> load_accepted_invite_flow(const IdentityContext& ctx,
                                                          const std::optional<std::string>& flow_token) {
  auto flow = RUK_TRY(load_login_flow(ctx, flow_token));
  if (!flow || flow->stage != LoginStage::kAccepted) return fail(Refusal::kLoginExpired);
  auto organisation = RUK_TRY(require_organisation(ctx, flow->organisation_id));
  auto user = RUK_TRY(require_user(ctx, organisation.id, flow->user_id.value_or("")));
  return AcceptedFlow{std::move(*flow), std::move(organisation), std::move(user)};
}

Result<LoginOutcome, AuthError> set_invite_password(const IdentityContext& ctx,
                                                    const std::optional<std::string>& flow_token,
                                                    const std::string& password) {
  if (auto problem = check_password_length("password", password)) return fail(std::move(*problem));
  auto loaded = RUK_TRY(load_accepted_invite_flow(ctx, flow_token));
  RUK_CHECK(require_sign_in_method_enabled(loaded.organisation));
  auto subject = RUK_TRY(linked_identity_subject(loaded.user));
  if (auto set = ctx.provider->set_password(subject, password); !set) {
    return fail(password_failure("password", set.error()));
  }
  auto session = ctx.provider->start_login(subject);
  if (!session) return fail(session.error());
  auto checked = ctx.provider->finish_login(*session, check::Password{password});
  if (!checked) return fail(checked.error());
  loaded.flow.session = checked->session;
  return complete_login(ctx, loaded.organisation, loaded.user, std::move(loaded.flow), flow_token);
}

Result<InvitePasskeyStart, AuthError> start_invite_passkey(const IdentityContext& ctx,
                                                           const std::optional<std::string>& flow_token) {
  auto loaded = RUK_TRY(load_accepted_invite_flow(ctx, flow_token));
  auto subject = RUK_TRY(linked_identity_subject(loaded.user));
  auto started = ctx.provider->start_passkey_registration(subject, passkey_rp_id(ctx.settings.public_address));
  if (!started) return fail(started.error());
  auto options = json::parse(started->public_key_json);
  if (!options) return fail(InternalFault{"the provider's passkey creation options are not JSON"});
  return InvitePasskeyStart{started->passkey_id, std::move(*options)};
}

Result<void, AuthError> finish_invite_passkey(const IdentityContext& ctx, const AcceptedFlow& accepted,
                                              const std::string& passkey_id, const std::string& credential_json,
                                              const std::string& name) {
  auto subject = RUK_TRY(linked_identity_subject(accepted.user));
  auto finished = ctx.provider->finish_passkey_registration(subject, passkey_id, credential_json, name);
  if (!finished) return fail(finished.error());
  return {};
}

}  // namespace ruk::identity
