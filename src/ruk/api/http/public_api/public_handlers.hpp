// The handlers of the public routes, each bound by public_routes.cpp. Internal to the area.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/api/http/public_api/probes.hpp"
#include "ruk/api/http/public_api/public_call.hpp"

namespace ruk::api::public_api {

// An image's name: 64 lower-case hexadecimal digits, a dot and png, jpg, webp or svg.
struct ParsedImageName {
  std::string digest;
  std::string_view extension;
  std::string_view content_type;
};
[[nodiscard]] std::optional<ParsedImageName> parse_image_name(std::string_view name);

[[nodiscard]] Result<Response, ApiError> get_public_login_config(const PublicSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_public_login_config_by_id(const PublicSettings&, const AppState&,
                                                                       Request&);
[[nodiscard]] Result<Response, ApiError> get_auth_info(const PublicSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> signup(const PublicSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> check_slug(const PublicSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_asset_image(const PublicSettings&, const AppState&, Request&);

}  // namespace ruk::api::public_api
