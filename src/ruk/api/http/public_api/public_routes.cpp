#include "ruk/api/http/public_api/public_routes.hpp"

#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::public_api {

namespace {

using openapi::error_answer;
using openapi::json_answer;
using openapi::standard_500;
using openapi::standard_503;

RouteDeclaration open_route(std::string method, std::string path, std::string operation_id, std::string tag) {
  auto declaration = declare(std::move(method), std::move(path));
  declaration.id(std::move(operation_id)).tag(std::move(tag)).open();
  return declaration;
}

}  // namespace

std::vector<RouteGroup> probe_and_public_routes(std::shared_ptr<const PublicSettings> settings) {
  return {
      open_route("GET", "/healthz", "healthz", "meta")
          .summary("Liveness probe.")
          .responses({json_answer(200, "The service is up", "Health")})
          .brings({"Health"})
          .handled_by(public_handler(settings, healthz)),
      open_route("GET", "/readyz", "readyz", "meta")
          .summary("Readiness probe: the database answers a cheap query and, when `NATS_URL` is set, NATS is\n"
                   "connected.")
          .responses({json_answer(200, "Ready to serve traffic", "Readiness"),
                      json_answer(503, "A dependency is unreachable", "Readiness")})
          // Readiness with its CheckStatus once per property, for each of the two answers.
          .brings({"Readiness", "CheckStatus", "CheckStatus", "CheckStatus", "Readiness", "CheckStatus",
                   "CheckStatus", "CheckStatus"})
          .handled_by(public_handler(settings, readyz)),
      open_route("GET", "/v1/public/organisations/{slug}/login", "getPublicLoginConfig", "auth")
          .summary("What the organisation's login page shows. Contains no secrets.")
          .path_param("slug", "Organisation slug")
          .responses({standard_503(), json_answer(200, "What the organisation's login page offers", "PublicLoginConfig"),
                      error_answer(404, "No organisation with this slug"), standard_500()})
          .handled_by(public_handler(settings, get_public_login_config)),
      open_route("GET", "/v1/public/organisations/by-id/{organisation_id}/login", "getPublicLoginConfigById", "auth")
          .summary("The login page of the organisation an app address names, which carries its id rather than\n"
                   "its slug. A separate path from the slug lookup because an id is also a valid slug.")
          .path_param("organisation_id", "Organisation id")
          .responses({standard_503(),
                      json_answer(200, "What the organisation's login page offers, including the slug that addresses it",
                                  "PublicLoginConfig"),
                      error_answer(404, "No organisation with this id"), standard_500()})
          .handled_by(public_handler(settings, get_public_login_config_by_id)),
      open_route("GET", "/v1/auth/info", "getAuthInfo", "auth")
          .summary("How this installation signs people in, so the app can hide what the issuer can't do.")
          .responses({standard_503(), json_answer(200, "The identity provider's mode and capabilities", "AuthInfo"),
                      standard_500()})
          .handled_by(public_handler(settings, get_auth_info)),
      open_route("POST", "/v1/public/signup", "signup", "auth")
          .summary("Self-serve sign-up: creates an organisation and its owner, and emails the owner a link that\n"
                   "verifies their address. From the app, a session that verified the same address counts and the\n"
                   "email is skipped; the new organisation still gets its own sign-in.")
          .json_body("SignupRequest")
          .brings({"SignupRequest"})
          .responses({standard_503(),
                      json_answer(202,
                                  "The organisation exists; the owner verifies their address from the email, then "
                                  "chooses how to sign in. With `verified` (sent from the app by a session that "
                                  "verified the same address) no email is sent and the flow cookie is set to choose a "
                                  "credential right away",
                                  "SignupAccepted"),
                      error_answer(403, "`signup_disabled` when sign-up is turned off or the identity provider can't "
                                        "create organisations; `invalid_origin`"),
                      error_answer(409, "`slug_taken`"),
                      error_answer(422, "`terms_not_accepted`, `invalid_slug`, `slug_reserved`, `validation_failed` "
                                        "or `invalid_body`"),
                      error_answer(429, "`rate_limited`: too many sign-ups from this IP"),
                      error_answer(503, "`email_unavailable` or `identity_unavailable`"), standard_500()})
          .handled_by(public_handler(settings, signup)),
      open_route("GET", "/v1/public/slugs/{slug}", "checkSlug", "auth")
          .summary("Whether an organisation slug can be used for sign-up.")
          .path_param("slug", "Candidate organisation slug")
          .responses({standard_503(), json_answer(200, "Whether the slug can be claimed", "SlugAvailability"),
                      standard_500()})
          .handled_by(public_handler(settings, check_slug)),
  };
}

std::vector<RouteGroup> asset_image_routes(std::shared_ptr<const PublicSettings> settings) {
  return {
      open_route("GET", "/v1/assets/{kind}/{organisation_id}/{image}", "getAssetImage", "auth")
          .summary("An uploaded image of an organisation: its logo, for the sign-in page, the app and emails, or a\n"
                   "person's picture.\n"
                   "Public, and it reads only the one object its address names. The response forbids sniffing, is "
                   "never compressed and\n"
                   "carries the file download CSP, so an SVG opened directly runs nothing.")
          .path_param("kind", "What the image is for: `logos` or `avatars`")
          .path_param("organisation_id", "Organisation id")
          .path_param("image", "`<sha256>.<png|jpg|webp|svg>`, as in the image's URL on the resource that uses it")
          .responses({standard_503(),
                      openapi::media_answer(200,
                                            "The image, with its own `Content-Type`. Its address holds the SHA-256 of "
                                            "its content, so it never changes and is cached for a year",
                                            "image/*", openapi::binary_schema()),
                      error_answer(404, "No such image"), error_answer(503, "`storage_unavailable`"), standard_500()})
          .handled_by(public_handler(settings, get_asset_image)),
  };
}

}  // namespace ruk::api::public_api
