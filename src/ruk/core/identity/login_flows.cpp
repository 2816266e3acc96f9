#include "ruk/core/identity/login_flows.hpp"

#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {

Result<void, AuthError> save_login_flow(const IdentityContext& ctx, std::string_view token, const LoginFlow& flow) {
  const std::string key = sha256_hex(token);
  auto sealed = RUK_TRY(seal_string(ctx, key, login_flow_to_json(flow)));
  auto put = ctx.stores->login_flow_store->put_login_flow(key, sealed, std::chrono::seconds(kLoginFlowLifetimeSeconds));
  if (!put) return fail(put.error());
  return {};
}

Result<std::optional<LoginFlow>, AuthError> load_login_flow(const IdentityContext& ctx,
                                                            const std::optional<std::string>& token) {
  if (!token) return std::optional<LoginFlow>{};
  const std::string key = sha256_hex(*token);
  auto row = ctx.stores->login_flow_store->get_login_flow(key);
  if (!row) return fail(row.error());
  if (!*row) return std::optional<LoginFlow>{};
  // A flow sealed under an earlier key (before a restart) or for another token reads as none.
  auto opened = open_sealed_string(ctx, key, *row);
  if (!opened) return std::optional<LoginFlow>{};
  auto flow = login_flow_from_json(*opened);
  if (!flow || flow->expires_at <= ctx.now().unix_seconds()) return std::optional<LoginFlow>{};
  return flow;
}

Result<void, AuthError> discard_login_flow(const IdentityContext& ctx, std::string_view token) {
  auto deleted = ctx.stores->login_flow_store->delete_login_flow(sha256_hex(token));
  if (!deleted) return fail(deleted.error());
  return {};
}

}  // namespace ruk::identity
