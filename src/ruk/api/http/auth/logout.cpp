// Logout: POST /v1/auth/logout ends one session of the device and answers the issuer's
// end-session address.
#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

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

Result<Response, ApiError> logout(const IdentityContext& ctx, const Request& request) {
  const bool secure = ctx.settings.secure_cookies;
  const bool bearer = bearer_token_from_headers(request.headers).has_value();
  std::optional<std::string> token;
  std::optional<ChosenSessionCookie> chosen;
  if (bearer) {
    token = session_token_from_request(request.headers, secure);
  } else {
    chosen = session_cookie_token(request.headers, secure);
    if (auto named = organisation_header_value(request.headers)) {
      // A device names the organisation to leave: only that organisation's cookie ends.
      if (!chosen || chosen->organisation_id != named) return no_store_json(200, "{}");
    }
    if (chosen) token = chosen->token;
  }
  boost::json::object body;
  if (token) {
    const std::string hash = identity::session_token_hash(*token);
    auto& sessions = *ctx.stores->session_store;
    auto found = sessions.get_session(hash);
    if (!found) return fail(identity::api_error_from_store_error(found.error()));
    if (*found) {
      if (auto deleted = sessions.delete_session(hash); !deleted) {
        return fail(identity::api_error_from_store_error(deleted.error()));
      }
      auto id_token = identity::open_sealed_string(ctx, hash, (*found)->id_token_enc);
      if (auto url = logout_url(ctx, id_token)) body["logout_url"] = *url;
    }
  }
  Response response = no_store_json(200, json::write(body));
  if (chosen) {
    for (auto& c : signout_cookies(ctx, request.headers)) response.headers.add("set-cookie", std::move(c));
  }
  return response;
}

}  // namespace

std::vector<Route> logout_routes(Ctx ctx) {
  return {Route{auth_meta("POST", "/v1/auth/logout", "logout",
                          "Signed out of Ruk; navigate to `logout_url` to end the issuer's session too", {503}),
                [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
                  auto answer = logout(*ctx, request);
                  if (!answer) {
                    Response r = sign_in_error(answer.error(), {503});
                    return r;
                  }
                  return answer;
                }}};
}

}  // namespace ruk::api::auth
