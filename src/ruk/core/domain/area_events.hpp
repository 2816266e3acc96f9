// The events that handlers of several areas publish (conversations, channels, profiles, SCIM
// settings, access grants), built as outbox records ready to be stored with their change.
// Pure functions; safe from any thread (they read the calling task's actor context).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/events/payload.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::domain {

[[nodiscard]] store::OutboxEvent conversation_event(std::optional<std::string_view> actor,
                                                    const store::ConversationRecord& conversation,
                                                    events::Payload payload);
[[nodiscard]] store::OutboxEvent profile_updated_event(std::string_view organisation_id, std::string_view user_id,
                                                       const std::vector<std::string>& changed_fields);

struct ChannelScope {
  std::string organisation_id;
  std::string workspace_id;
  std::string channel_id;
};
// `file_id` is empty when no file is concerned.
[[nodiscard]] store::OutboxEvent channel_updated_event(std::optional<std::string_view> actor, const ChannelScope& channel,
                                                       const std::vector<std::string>& changed_fields,
                                                       std::string_view file_id);
[[nodiscard]] store::OutboxEvent channel_updated_event(std::optional<std::string_view> actor,
                                                       const store::ChannelRecord& channel,
                                                       const std::vector<std::string>& changed_fields,
                                                       std::string_view file_id);
[[nodiscard]] store::OutboxEvent scim_settings_changed_event(std::optional<std::string_view> actor,
                                                             std::string_view organisation_id, bool enabled,
                                                             bool members_can_create_organisations);

struct AccessGrant {
  std::string organisation_id;
  std::string user_id;
  std::string target;  // a space id, or "organisation"
  std::string source;
  std::string role;
};

// "access_grant.changed": no actor when the acting user is absent or empty; no space for an
// organisation-wide grant.
[[nodiscard]] store::OutboxEvent access_grant_changed_event(const std::optional<std::string>& acting_user,
                                                            const AccessGrant& grant, std::string_view role,
                                                            std::string_view previous_role);
// One removal event per grant, in order.
[[nodiscard]] std::vector<store::OutboxEvent> access_grant_removal_events(const std::optional<std::string>& acting_user,
                                                                          std::span<const AccessGrant> grants);

}  // namespace ruk::domain
