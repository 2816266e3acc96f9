#include "ruk/core/identity/sessions.hpp"

#include <algorithm>
#include <limits>
#include <thread>

#include <spdlog/spdlog.h>

#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/issuer_sign_in.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/transient_retry.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::identity {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kRefreshRetryDelay{30};

void wait(const IdentityContext& ctx, std::chrono::milliseconds d) {
  if (ctx.sleep) {
    ctx.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

// Store reads of a session lookup follow the store's transient-failure rule, waiting through the
// context's sleep.
template <class F>
auto with_lookup_retry(const IdentityContext& ctx, F&& read) -> decltype(read()) {
  store::RetryClock clock;
  clock.sleep = [&ctx](std::chrono::milliseconds d) { wait(ctx, d); };
  return store::read_with_transient_retry(std::forward<F>(read), clock);
}

std::uint32_t lifetime_minutes(Instant now, Instant expires_at) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(expires_at.since(now)).count();
  seconds = std::max<std::int64_t>(seconds, 1);
  const std::int64_t minutes = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(minutes, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// An integer claim of seconds since the epoch that maps to an instant; floats and texts do not count.
std::optional<Instant> integer_seconds_claim(const boost::json::object& claims, std::string_view name) {
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  const auto* v = claims.if_contains(name);
  if (v == nullptr) return std::nullopt;
  std::int64_t seconds = 0;
  if (v->is_int64()) {
    seconds = v->get_int64();
  } else if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(kMaxSeconds)) {
    seconds = static_cast<std::int64_t>(v->get_uint64());
  } else {
    return std::nullopt;
  }
  if (seconds > kMaxSeconds || seconds < -kMaxSeconds) return std::nullopt;
  return Instant::from_unix_seconds(seconds);
}

std::string session_token_hash(std::string_view token) { return sha256_hex(token); }

Result<IssuedSession, AuthError> issue_session(const IdentityContext& ctx, const store::UserRecord& user,
                                               const store::OrganisationRecord& organisation,
                                               std::string_view auth_method, const IssuerTokens& tokens,
                                               const boost::json::object& id_claims, Instant authenticated_at) {
  const std::string token = random_url_token();
  const std::string hash = session_token_hash(token);
  const Instant now = ctx.now();
  Instant expires_at = now.plus(saturating_nanos(std::chrono::seconds(std::int64_t{organisation.login_config.session_ttl_minutes} * 60)));
  if (!tokens.refresh_token) {
    // A session that cannot be refreshed never outlives the ID token it came from.
    if (auto exp = integer_seconds_claim(id_claims, "exp")) expires_at = std::min(expires_at, *exp);
  }
  store::SessionRecord record;
  record.token_hash = hash;
  record.user_id = user.id;
  record.organisation_id = organisation.id;
  record.subject = user.identity ? user.identity->subject : std::string();
  record.refresh_token_enc = RUK_TRY(seal_optional_string(ctx, hash, tokens.refresh_token));
  record.id_token_enc = RUK_TRY(seal_optional_string(ctx, hash, tokens.id_token));
  record.auth_method = std::string(auth_method);
  record.created_at = now;
  record.expires_at = expires_at;
  record.checked_at = now;
  record.reauthenticated_at = std::min(now, authenticated_at);
  auto created = ctx.stores->session_store->create_session(record);
  if (!created) return fail(created.error());
  return IssuedSession{organisation.id, token, lifetime_minutes(now, expires_at)};
}

Result<LocalSession, AuthError> issue_local_session(const IdentityContext& ctx, const store::UserRecord& owner,
                                                    const store::OrganisationRecord& organisation) {
  constexpr std::chrono::seconds kLocalSessionLifetime{2'592'000};
  const std::string token = random_url_token();
  const Instant now = ctx.now();
  store::SessionRecord record;
  record.token_hash = session_token_hash(token);
  record.user_id = owner.id;
  record.organisation_id = organisation.id;
  record.subject = owner.identity ? owner.identity->subject : std::string();
  record.auth_method = "local";
  record.created_at = now;
  record.expires_at = now.plus(kLocalSessionLifetime);
  record.checked_at = now;
  auto created = ctx.stores->session_store->create_session(record);
  if (!created) return fail(created.error());
  auto others = ctx.stores->session_store->delete_user_sessions(organisation.id, owner.id, record.token_hash);
  if (!others) return fail(others.error());
  return LocalSession{"Bearer " + token, now};
}

Result<SessionCaller, AuthError> session_from_token(const IdentityContext& ctx, std::string_view token) {
  const std::string hash = session_token_hash(token);
  auto& sessions = *ctx.stores->session_store;
  auto found = with_lookup_retry(ctx, [&] { return sessions.get_session(hash); });
  if (!found) return fail(found.error());
  if (!*found) return fail(Refusal::kUnauthenticated);
  store::SessionRecord session = std::move(**found);
  const Instant now = ctx.now();
  if (now >= session.expires_at) {
    (void)sessions.delete_session(hash);
    return fail(Refusal::kUnauthenticated);
  }
  if (now.since(session.checked_at) >= ctx.settings.session_check_interval) {
    auto claimed = sessions.mark_session_checked(hash, session.checked_at, now);
    if (claimed && *claimed) {
      session.checked_at = now;
      session = RUK_TRY(refresh_session(ctx, std::move(session)));
    }
  }
  return lookup_session_caller(ctx, std::move(session));
}

Result<store::SessionRecord, AuthError> refresh_session(const IdentityContext& ctx, store::SessionRecord session) {
  auto refresh_token = open_sealed_string(ctx, session.token_hash, session.refresh_token_enc);
  if (!refresh_token) return session;
  auto& sessions = *ctx.stores->session_store;
  auto answer = ctx.oidc->token_request({{"grant_type", "refresh_token"},
                                         {"refresh_token", *refresh_token},
                                         {"client_id", ctx.oidc->config().client_id}});
  if (!answer) {
    if (answer.error().kind == TokenError::Kind::kRefused) {
      (void)sessions.delete_session(session.token_hash);
      return fail(Refusal::kUnauthenticated);
    }
    spdlog::warn("refreshing a session's issuer tokens failed: {}", answer.error().message);
    const auto interval = ctx.settings.session_check_interval;
    if (interval > kRefreshRetryDelay) {
      // Bring the next refresh forward so the next request 30 s on tries again.
      const Instant sooner = session.checked_at.minus(interval).plus(kRefreshRetryDelay);
      (void)sessions.mark_session_checked(session.token_hash, session.checked_at, sooner);
    }
    return session;
  }
  if (answer->refresh_token) {
    session.refresh_token_enc = RUK_TRY(seal_optional_string(ctx, session.token_hash, answer->refresh_token));
  }
  if (answer->id_token) {
    session.id_token_enc = RUK_TRY(seal_optional_string(ctx, session.token_hash, answer->id_token));
  }
  // The issuer may have rotated the refresh token: losing this write would lose the session's
  // only way to refresh, so a failed write is retried before giving up.
  constexpr int kWriteTries = 3;
  for (int attempt = 1;; ++attempt) {
    auto written = sessions.update_session_tokens(session);
    if (written) {
      if (!*written) return fail(Refusal::kUnauthenticated);
      return session;
    }
    if (attempt == kWriteTries) {
      spdlog::error("storing a session's refreshed issuer tokens failed {} times: {}", kWriteTries,
                    written.error().message());
      return session;
    }
    spdlog::warn("storing a session's refreshed issuer tokens failed, retrying: {}", written.error().message());
    wait(ctx, store::kTransientRetryWaits[std::min(attempt - 1, 1)]);
  }
}

Result<SessionCaller, AuthError> lookup_session_caller(const IdentityContext& ctx, store::SessionRecord session) {
  auto user = with_lookup_retry(ctx, [&] { return ctx.stores->user_store->get_user(session.organisation_id, session.user_id); });
  if (!user) return fail(user.error());
  // Whatever deactivated the person (and whether or not it ended their sessions), a session no
  // longer speaks for them; an invited person's session does.
  if (!*user || (*user)->status == store::UserStatus::kDeactivated) return fail(Refusal::kUnauthenticated);
  auto organisation =
      with_lookup_retry(ctx, [&] { return ctx.stores->organisation_store->get_organisation(session.organisation_id); });
  if (!organisation) return fail(organisation.error());
  if (!*organisation) return fail(Refusal::kUnauthenticated);
  return SessionCaller{std::move(session), std::move(**user), std::move(**organisation)};
}

Result<void, AuthError> rename_identity_user(const IdentityContext& ctx, const store::UserRecord& user,
                                             const std::string& display_name) {
  if (!user.identity || !ctx.provider->capabilities().user_management) return {};
  auto renamed = ctx.provider->rename_user(user.identity->subject, display_name);
  if (!renamed && renamed.error().kind != IdentityError::Kind::kNotFound) {
    return fail(renamed.error());
  }
  return {};
}

}  // namespace ruk::identity
