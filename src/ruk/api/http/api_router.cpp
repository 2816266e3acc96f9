#include "ruk/api/http/api_router.hpp"

#include "ruk/base/tokens.hpp"

namespace ruk::api {

namespace {

std::string strip_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

const std::string& process_fake_signing_secret() {
  static const std::string secret = random_base62_string(32);  // immutable once drawn
  return secret;
}

}  // namespace

std::optional<FakePlatformSettings> fake_platform_settings(const ServerConfig& config) {
  if (!config.serve_fake_chat_platform || config.slack_app) return std::nullopt;
  FakePlatformSettings s;
  s.public_base = strip_trailing_slashes(strip_trailing_slashes(config.app_origin) + "/api/v1/integrations/fake");
  constexpr std::string_view kSuffix = "/integrations/fake";
  s.api_base = s.public_base.ends_with(kSuffix) ? s.public_base.substr(0, s.public_base.size() - kSuffix.size())
                                                : s.public_base;
  s.signing_secret = process_fake_signing_secret();
  s.microsoft_app_id = config.microsoft_app ? config.microsoft_app->app_id : "11111111-1111-1111-1111-111111111111";
  return s;
}

std::shared_ptr<Router> build_api_router(std::shared_ptr<const AppState> state, ApiRouterParts parts) {
  if (auto settings = fake_platform_settings(state->config()); settings && parts.fake_platform) {
    parts.hooks.fake_platform = parts.fake_platform(*settings);
  }
  RouterSettings router_settings;
  router_settings.app_origin = state->config().app_origin;
  router_settings.web_view_origins = std::move(parts.web_view_origins);
  return std::make_shared<Router>(std::move(state), std::move(parts.routes), std::move(router_settings),
                                  std::move(parts.hooks));
}

}  // namespace ruk::api
