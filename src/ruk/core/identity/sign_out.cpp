#include "ruk/core/identity/sign_out.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {
namespace {

std::optional<std::string> logout_url(const IdentityContext& ctx, const std::optional<std::string>& id_token) {
  auto discovery = ctx.oidc->discover();
  if (!discovery || !discovery->end_session_endpoint) return std::nullopt;
  auto parsed = boost::urls::parse_absolute_uri(*discovery->end_session_endpoint);
  if (!parsed) return std::nullopt;
  FormPairs pairs{{"client_id", ctx.oidc->config().client_id},
                  {"post_logout_redirect_uri", ctx.settings.public_address + "/login"}};
  if (id_token) pairs.emplace_back("id_token_hint", *id_token);
  boost::urls::url url(*parsed);
  std::string query(url.encoded_query());
  if (url.has_query() && !query.empty()) query += '&';
  query += write_form_urlencoded(pairs);
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

}  // namespace

Result<SignedOut, AuthError> sign_out(const IdentityContext& ctx, std::string_view token) {
  const std::string hash = session_token_hash(token);
  auto& sessions = *ctx.stores->session_store;
  auto found = RUK_TRY(sessions.get_session(hash));
  if (!found) return SignedOut{};
  RUK_CHECK(sessions.delete_session(hash));
  return SignedOut{logout_url(ctx, open_sealed_string(ctx, hash, found->id_token_enc))};
}

void drop_session(const IdentityContext& ctx, std::string_view token) {
  (void)ctx.stores->session_store->delete_session(session_token_hash(token));
}

}  // namespace ruk::identity
