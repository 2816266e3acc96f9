#include <array>

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/keys/ai_settings_service.hpp"

namespace ruk::api::keys {
namespace {

namespace core = ruk::keys;

constexpr std::string_view kPath = "/v1/organisations/{organisation_id}/ai-settings";
constexpr std::string_view kLocalRefusal =
    "the Local organisation calls models with the device owner's own key and has no AI settings";

struct UpdateAiSettingsBody {
  static constexpr std::string_view kTypeName = "struct UpdateAiSettings";
  static constexpr std::array<std::string_view, 2> kFields{"eu_only", "providers"};
  core::UpdateAiSettings value;

  static Result<UpdateAiSettingsBody, std::string> from_json(const boost::json::value& v) {
    auto reader = ObjectReader::open(v, kTypeName, kFields);
    if (!reader) return fail(reader.error());
    UpdateAiSettingsBody body;
    auto eu_only = reader->optional_bool("eu_only");
    if (!eu_only) return fail(eu_only.error());
    body.value.eu_only = *eu_only;
    if (const boost::json::value* list = reader->raw("providers"); list && !list->is_null()) {
      if (!list->is_array()) return fail("providers: " + invalid_type(*list, "a sequence"));
      static constexpr std::array<std::string_view, 2> kSettingFields{"provider", "enabled"};
      for (const boost::json::value& item : list->as_array()) {
        auto entry = ObjectReader::open(item, "struct AiProviderSetting", kSettingFields);
        if (!entry) return fail("providers: " + entry.error());
        auto name = entry->required_string("provider");
        if (!name) return fail("providers: " + name.error());
        auto provider = core::ai_provider_from_text(*name);
        if (!provider) {
          return fail("providers: unknown variant `" + *name +
                      "`, expected one of `anthropic`, `google`, `mistral`, `openai`, `deepseek`");
        }
        const boost::json::value* enabled = entry->raw("enabled");
        if (enabled == nullptr) return fail("providers: missing field `enabled`");
        if (!enabled->is_bool()) return fail("providers: " + invalid_type(*enabled, "a boolean"));
        body.value.providers.push_back({*provider, enabled->as_bool()});
      }
    }
    return body;
  }
};

Response settings_response(const core::AiSettings& view) {
  boost::json::array providers;
  for (const core::AiProviderSetting& p : view.providers) {
    ViewWriter item;
    item.field("provider", core::ai_provider_text(p.provider)).field("enabled", p.enabled);
    providers.push_back(item.finish());
  }
  ViewWriter w;
  w.field("eu_only", view.eu_only).field("eu_available", view.eu_available).field("providers", std::move(providers));
  w.field("updated_at", view.updated_at);
  return Response::json(200, ruk::json::write(w.finish()));
}

std::string path_organisation(const Request& r) { return std::string(r.path_param("organisation_id").value_or("")); }

}  // namespace

RouteGroup ai_settings_routes(std::shared_ptr<const KeysRouteSettings> settings) {
  Handler get = [settings](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = path_organisation(request);
    RUK_CHECK(require_path_organisation(principal, org));
    if (settings->local_organisation) return fail(new_api_error(422, "unsupported", std::string(kLocalRefusal)));
    core::AiSettingsSource source{*state.core.stores.ai_settings_store, settings->ai, false};
    auto view = core::load_ai_settings_view(source, org);
    if (!view) return fail(api_error_from_store_error(view.error()));
    return settings_response(**view);
  };
  Handler put = [settings](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = path_organisation(request);
    UpdateAiSettingsBody body = RUK_TRY(json_body<UpdateAiSettingsBody>(request));
    RUK_CHECK(require_organisation_admin(principal, org));
    if (settings->local_organisation) return fail(new_api_error(422, "unsupported", std::string(kLocalRefusal)));
    RUK_CHECK(settings->step_up(state, principal));
    core::AiSettingsSource source{*state.core.stores.ai_settings_store, settings->ai, false};
    auto view = core::update_ai_settings(source, principal.user.id, org, body.value);
    if (!view) {
      if (auto* v = std::get_if<core::ValidationFailure>(&view.error())) return fail(api_error_of(*v));
      return fail(api_error_from_store_error(std::get<store::StoreError>(view.error())));
    }
    return settings_response(*view);
  };
  const std::vector<std::uint16_t> errors = {401, 403, 404, 422};
  return RouteGroup{
      Route{RouteMeta{"GET", std::string(kPath), "getAiSettings", "The organisation's AI settings.", {"ai-settings"},
                      errors, std::nullopt},
            std::move(get)},
      Route{RouteMeta{"PUT", std::string(kPath), "updateAiSettings", "Changes the organisation's AI settings.",
                      {"ai-settings"}, errors, std::nullopt},
            std::move(put)},
  };
}

}  // namespace ruk::api::keys
