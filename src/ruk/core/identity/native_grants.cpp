#include "ruk/core/identity/native_grants.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {

std::string native_grant_key(std::string_view code) { return sha256_hex("native-grant:" + std::string(code)); }

Result<std::string, AuthError> create_native_grant(const IdentityContext& ctx, std::string_view session_hash,
                                                   std::string_view code_challenge) {
  const std::string code = random_url_token();
  const std::string key = native_grant_key(code);
  boost::json::object record;
  record["session_hash"] = session_hash;
  record["code_challenge"] = code_challenge;
  record["expires_at"] = ctx.now().unix_seconds() + kNativeGrantLifetimeSeconds;
  auto sealed = RUK_TRY(seal_string(ctx, key, json::write(record)));
  auto put = ctx.stores->login_flow_store->put_login_flow(key, sealed, std::chrono::seconds(kNativeGrantLifetimeSeconds));
  if (!put) return fail(put.error());
  return code;
}

Result<std::string, AuthError> grant_session_to_app(const IdentityContext& ctx,
                                                    const std::optional<store::SessionRecord>& session,
                                                    std::string_view code_challenge) {
  if (!session) return fail(Refusal::kBrowserSessionRequired);
  if (!is_s256_challenge(code_challenge)) return fail(code_challenge_refusal());
  return create_native_grant(ctx, session->token_hash, code_challenge);
}

Result<NativeToken, AuthError> redeem_native_grant(const IdentityContext& ctx, std::string_view code,
                                                   std::string_view code_verifier) {
  const std::string key = native_grant_key(code);
  auto taken = ctx.stores->login_flow_store->take_login_flow(key);
  if (!taken) return fail(taken.error());
  if (!*taken) return fail(Refusal::kInvalidGrant);
  auto opened = open_sealed_string(ctx, key, *taken);
  if (!opened) return fail(Refusal::kInvalidGrant);
  auto parsed = json::parse(*opened);
  if (!parsed || !parsed->is_object()) return fail(Refusal::kInvalidGrant);
  const auto& record = parsed->get_object();
  const auto* session_hash = record.if_contains("session_hash");
  const auto* challenge = record.if_contains("code_challenge");
  const auto* expires_at = record.if_contains("expires_at");
  if (session_hash == nullptr || !session_hash->is_string() || challenge == nullptr || !challenge->is_string() ||
      expires_at == nullptr || !expires_at->is_int64()) {
    return fail(Refusal::kInvalidGrant);
  }
  const Instant now = ctx.now();
  if (now.unix_seconds() >= expires_at->get_int64()) return fail(Refusal::kInvalidGrant);
  if (!is_valid_pkce_verifier(code_verifier) ||
      !constant_time_eq(pkce_challenge(code_verifier), std::string_view(challenge->get_string()))) {
    return fail(Refusal::kInvalidGrant);
  }

  auto& sessions = *ctx.stores->session_store;
  const std::string old_hash(session_hash->get_string());
  auto found = sessions.get_session(old_hash);
  if (!found) return fail(found.error());
  if (!*found || (*found)->expires_at <= now) return fail(Refusal::kInvalidGrant);
  const store::SessionRecord& old = **found;

  const std::string token = random_url_token();
  store::SessionRecord moved = old;
  moved.token_hash = session_token_hash(token);
  moved.refresh_token_enc = RUK_TRY(
      seal_optional_string(ctx, moved.token_hash, open_sealed_string(ctx, old.token_hash, old.refresh_token_enc)));
  moved.id_token_enc =
      RUK_TRY(seal_optional_string(ctx, moved.token_hash, open_sealed_string(ctx, old.token_hash, old.id_token_enc)));
  // Only an untouched session moves: one refreshed or ended meanwhile must not come back stale.
  auto took = sessions.take_session(old.token_hash, old.checked_at);
  if (!took) return fail(took.error());
  if (!*took) return fail(Refusal::kInvalidGrant);
  auto created = sessions.create_session(moved);
  if (!created) return fail(created.error());
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(moved.expires_at.since(now)).count();
  return NativeToken{token, std::max<std::int64_t>(left, 0), moved.organisation_id};
}

}  // namespace ruk::identity
