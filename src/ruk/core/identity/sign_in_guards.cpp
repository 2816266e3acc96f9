#include "ruk/core/identity/sign_in_guards.hpp"

#include <vector>

#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::identity {
namespace {
constexpr int kUserWriteTries = 5;
}

Result<void, AuthError> check_sign_in_attempts(const IdentityContext& ctx, std::string_view client_address,
                                               const std::optional<std::string>& account_key) {
  auto& attempts = *ctx.stores->login_attempt_store;
  const Instant now = ctx.now();
  auto by_address = attempts.record_login_attempt("ip:" + std::string(client_address), kAddressAttemptWindowSeconds, now);
  if (!by_address) return fail(by_address.error());
  std::uint32_t by_account = 0;
  if (account_key) {
    auto counted = attempts.record_login_attempt(*account_key, kAccountAttemptWindowSeconds, now);
    if (!counted) return fail(counted.error());
    by_account = *counted;
  }
  if (*by_address > kAddressAttemptLimit || by_account > kAccountAttemptLimit) return fail(Refusal::kRateLimited);
  return {};
}

Result<void, AuthError> check_sign_in_attempts_for(const IdentityContext& ctx, std::string_view client_address,
                                                   std::string_view a, std::string_view b, std::string_view c) {
  std::string key;
  key.append(a).append(":").append(b).append(":").append(c);
  return check_sign_in_attempts(ctx, client_address, key);
}

Result<store::UserRecord, AuthError> record_sign_in(const IdentityContext& ctx, const store::UserRecord& user,
                                                    std::string_view method) {
  auto& users = *ctx.stores->user_store;
  for (int attempt = 0; attempt < kUserWriteTries; ++attempt) {
    auto read = users.get_user(user.organisation_id, user.id);
    if (!read) return fail(read.error());
    if (!*read || (*read)->status == store::UserStatus::kDeactivated) return fail(Refusal::kUnauthenticated);
    const store::UserRecord& before = **read;
    store::UserRecord after = before;
    const Instant now = ctx.now();
    std::vector<store::OutboxEvent> events;
    if (before.status == store::UserStatus::kInvited) {
      after.status = store::UserStatus::kActive;
      after.invite_sent_at.reset();
      after.updated_at = now;
      events.push_back(user_updated_event(after.organisation_id, after.id, {"status"},
                                          store::to_text(after.role), store::to_text(after.status), now));
    }
    after.last_login_at = now;
    events.push_back(user_logged_in_event(after.organisation_id, after.id, method, now));
    auto written = users.update_user(before, after, events);
    if (written) return after;
    if (written.error().is_conflict(store::StoreConflict::kUserChanged)) continue;
    return fail(written.error());
  }
  return fail(Refusal::kUserChanged);
}

Result<std::string, AuthError> require_issuer_organisation(const IdentityContext& ctx,
                                                           const store::OrganisationRecord& organisation) {
  if (organisation.issuer_org_id) return *organisation.issuer_org_id;
  if (!ctx.provider->capabilities().user_management) {
    return fail(Refusal::kIssuerOrganisationMissing);
  }
  SignUpRequest request;
  request.organisation_name = organisation.name;
  request.organisation_id = organisation.id;
  request.organisation_slug = organisation.slug;
  auto created = ctx.provider->sign_up(request);
  if (!created) return fail(created.error());
  store::OrganisationRecord updated = organisation;
  updated.issuer_org_id = created->issuer_org_id;
  updated.updated_at = ctx.now();
  const store::OutboxEvent events[] = {organisation_updated_event(organisation.id, {"issuer_org_id"}, updated.updated_at)};
  auto written = ctx.stores->organisation_store->update_organisation(updated, events);
  if (!written) return fail(written.error());
  return std::move(created->issuer_org_id);
}

}  // namespace ruk::identity
