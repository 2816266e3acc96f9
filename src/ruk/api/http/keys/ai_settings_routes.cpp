#include <array>

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/keys/keys_call.hpp"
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

constexpr Gate kMember{Gate::Caller::kMember, kLocalRefusal, false};
constexpr Gate kAdminWithStepUp{Gate::Caller::kAdmin, kLocalRefusal, true};

core::AiSettingsSource settings_source(const KeysRouteSettings& settings, const AppState& state) {
  return core::AiSettingsSource{*state.core.stores.ai_settings_store, settings.ai, false, *settings.clock};
}

Result<Response, ApiError> get_ai_settings(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kMember));
  auto view = core::load_ai_settings_view(settings_source(settings, state), call.organisation_id);
  if (!view) return fail(api_error_from_store_error(view.error()));
  return settings_response(**view);
}

Result<Response, ApiError> update_ai_settings(const KeysRouteSettings& settings, const AppState& state,
                                              Request& request) {
  auto call = RUK_TRY(open_call<UpdateAiSettingsBody>(settings, state, request, kAdminWithStepUp));
  auto view = core::update_ai_settings(settings_source(settings, state), call.principal.user.id, call.organisation_id,
                                       call.body.value);
  if (!view) {
    if (auto* v = std::get_if<core::ValidationFailure>(&view.error())) return fail(api_error_of(*v));
    return fail(api_error_from_store_error(std::get<store::StoreError>(view.error())));
  }
  return settings_response(*view);
}

}  // namespace

std::vector<RouteGroup> ai_settings_routes(std::shared_ptr<const KeysRouteSettings> settings) {
  const std::string path(kPath);
  return {RouteGroup({
      declare("GET", path)
          .id("getAiSettings")
          .tag("agent")
          .summary("Whether the organisation's AI processing stays in the EU. Every member reads them.")
          .responses(openapi::ai_settings_responses())
          .handled_by(keys_handler(settings, get_ai_settings)),
      declare("PUT", path)
          .id("updateAiSettings")
          .tag("agent")
          .summary("Changes the AI settings (owners and admins, step-up). Turning EU-only processing off adds\n"
                   "the regular model variants, served from outside the EU; turning it on refuses them at once,\n"
                   "in new chats and in further turns of chats that use one.")
          .json_body("UpdateAiSettings")
          .brings({"AiProviderSetting", "AgentProvider"})
          .responses(openapi::ai_settings_responses())
          .handled_by(keys_handler(settings, update_ai_settings)),
  })};
}

}  // namespace ruk::api::keys
