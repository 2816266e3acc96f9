#include "ruk/core/domain/organisation_conversation_settings.hpp"

#include <vector>

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::domain {
namespace {

store::OutboxEvent settings_changed_event(const std::string& organisation_id, const std::string& actor,
                                          std::string setting, std::string from, std::string to) {
  events::PayloadMessage<events::PayloadKind::workspace_conversation_settings_changed> message;
  message.set_setting(std::move(setting));
  message.set_from(std::move(from));
  message.set_to(std::move(to));
  return events::build_event_envelope(
      actor, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::workspace_conversation_settings_changed>(std::move(message)));
}

std::string days_text(const std::optional<std::uint32_t>& days) { return days ? std::to_string(*days) : std::string(); }

}  // namespace

store::StoreResult<store::WorkspaceConversationSettingsRecord> load_organisation_conversation_settings(
    store::PeopleStore& people, const std::string& organisation_id, Instant now) {
  auto stored = people.get_workspace_conversation_settings(organisation_id, std::string(kOrganisationSettingsKey));
  if (!stored) return fail(stored.error());
  if (*stored) return std::move(**stored);
  store::WorkspaceConversationSettingsRecord record;
  record.organisation_id = organisation_id;
  record.workspace_id = std::string(kOrganisationSettingsKey);
  record.updated_at = now;
  return record;
}

Result<void, OrganisationSettingsError> update_organisation_conversation_settings(
    store::PeopleStore& people, const std::string& organisation_id, const std::string& actor,
    const OrganisationSettingsChange& change, Instant now) {
  auto loaded = load_organisation_conversation_settings(people, organisation_id, now);
  if (!loaded) return fail(loaded.error());
  store::WorkspaceConversationSettingsRecord record = std::move(*loaded);
  std::vector<store::OutboxEvent> events;
  if (change.retention_days && *change.retention_days != record.retention_days) {
    const auto& days = *change.retention_days;
    if (days && (*days < 1 || *days > kMaxRetentionDays)) return fail(RetentionOutOfRange{});
    events.push_back(settings_changed_event(organisation_id, actor, "retention", days_text(record.retention_days),
                                            days_text(days)));
    record.retention_days = days;
  }
  if (change.email_previews && *change.email_previews != record.email_previews) {
    events.push_back(settings_changed_event(organisation_id, actor, "email_previews",
                                            record.email_previews ? "true" : "false",
                                            *change.email_previews ? "true" : "false"));
    record.email_previews = *change.email_previews;
  }
  if (events.empty()) return {};
  record.updated_at = now;
  auto written = people.put_workspace_conversation_settings(record, events);
  if (!written) return fail(written.error());
  return {};
}

}  // namespace ruk::domain
