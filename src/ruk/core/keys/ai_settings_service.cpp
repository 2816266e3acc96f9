#include "ruk/core/keys/ai_settings_service.hpp"

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::keys {

Result<std::optional<AiSettings>, store::StoreError> load_ai_settings_view(const AiSettingsSource& source,
                                                                           const std::string& organisation_id) {
  if (source.local_organisation) return std::optional<AiSettings>();
  auto record = source.store.get_ai_settings(organisation_id);
  if (!record) return fail(std::move(record).error());
  return std::optional<AiSettings>(ai_settings_view(source.config, *record));
}

Result<EffectiveAiSettings, store::StoreError> effective_ai_settings(const AiSettingsSource& source,
                                                                    const std::string& organisation_id) {
  std::optional<AiSettings> view = RUK_TRY(load_ai_settings_view(source, organisation_id));
  return effective_from_view(source.config, view);
}

bool eu_only_processing(const AiSettingsSource& source, const std::string& organisation_id) {
  auto view = load_ai_settings_view(source, organisation_id);
  if (!view) return true;
  return *view && (*view)->eu_only;
}

Result<AiSettings, AiSettingsUpdateError> update_ai_settings(const AiSettingsSource& source,
                                                            std::string_view actor_user_id,
                                                            const std::string& organisation_id,
                                                            const UpdateAiSettings& request) {
  auto stored = source.store.get_ai_settings(organisation_id);
  if (!stored) return fail(AiSettingsUpdateError(std::move(stored).error()));
  const Instant now = source.clock.now();
  auto plan = plan_ai_settings_change(source.config, *stored, request, actor_user_id, now);
  if (!plan) return fail(AiSettingsUpdateError(std::move(plan).error()));
  if (!plan->new_record) return std::move(plan->view);

  events::PayloadMessage<events::PayloadKind::ai_settings_changed> message;
  message.set_eu_only(plan->view.eu_only);
  message.set_previous_eu_only(plan->previous.eu_only);
  for (const std::string& p : enabled_provider_names(plan->view.providers)) message.add_providers(p);
  for (const std::string& p : enabled_provider_names(plan->previous.providers)) message.add_previous_providers(p);
  const store::OutboxEvent event = events::build_event_envelope_at(
      actor_user_id, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::ai_settings_changed>(std::move(message)), now);
  auto written = source.store.put_ai_settings(organisation_id, *plan->new_record, std::span(&event, 1));
  if (!written) return fail(AiSettingsUpdateError(std::move(written).error()));
  return std::move(plan->view);
}

}  // namespace ruk::keys
