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
      open_route("GET", "/v1/auth/info", "getAuthInfo", "auth")
          .summary("How this installation signs people in, so the app can hide what the issuer can't do.")
          .responses({standard_503(), json_answer(200, "The identity provider's mode and capabilities", "AuthInfo"),
                      standard_500()})
          .handled_by(public_handler(settings, get_auth_info)),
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
