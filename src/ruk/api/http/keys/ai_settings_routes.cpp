#include <array>

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/keys/keys_call.hpp"
#include "ruk/api/http/request_body.hpp"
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

// Hand-written: an unknown provider is refused without naming this field, only the list.
void read_provider(json::FieldReader& reader, std::string_view key, store::AiProvider& out) {
  const boost::json::value* value = reader.required(key, json::Want::Kind::kWord);
  std::string name;
  if (value == nullptr || !reader.read(key, *value, name)) return;
  if (auto provider = core::ai_provider_from_text(name)) {
    out = *provider;
  } else {
    reader.fault("unknown variant `" + name + "`, " + expected_one_of(json_enum_words(store::AiProvider{})));
  }
}

// An item of UpdateAiSettings's list.
struct AiProviderSetting {
  store::AiProvider provider = store::AiProvider::anthropic;
  bool enabled = false;
};
RUK_DESCRIBE_REQUEST_BODY(AiProviderSetting, provider, enabled);
constexpr auto json_field_forms(const AiProviderSetting*) {
  return std::tuple{json::custom_field(&AiProviderSetting::provider, read_provider, nullptr)};
}

struct UpdateAiSettings {
  std::optional<bool> eu_only;
  std::vector<AiProviderSetting> providers;
  [[nodiscard]] core::UpdateAiSettings value() const {
    core::UpdateAiSettings change{eu_only, {}};
    for (const auto& p : providers) change.providers.push_back({p.provider, p.enabled});
    return change;
  }
  static Result<UpdateAiSettings, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateAiSettings, eu_only, providers);
constexpr auto json_field_forms(const UpdateAiSettings*) {
  return std::tuple{json::field(&UpdateAiSettings::providers, json::Presence::kDefaultOrNull)};
}
RUK_REQUEST_BODY_CODEC(UpdateAiSettings);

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
  auto call = RUK_TRY(open_call<UpdateAiSettings>(settings, state, request, kAdminWithStepUp));
  auto view = core::update_ai_settings(settings_source(settings, state), call.principal.user.id, call.organisation_id,
                                       call.body.value());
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
