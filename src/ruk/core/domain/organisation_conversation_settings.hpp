// The organisation's own conversation settings: retention of conversations and whether
// notification e-mails carry previews, kept as the organisation's row (space key "*") of the
// conversation settings, each change published as an event with it. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::domain {

inline constexpr std::string_view kOrganisationSettingsKey = "*";
inline constexpr std::uint32_t kMaxRetentionDays = 3650;

// The stored row, or the defaults (no retention, no previews) when there is none.
[[nodiscard]] store::StoreResult<store::WorkspaceConversationSettingsRecord> load_organisation_conversation_settings(
    store::PeopleStore& people, const std::string& organisation_id, Instant now);

struct OrganisationSettingsChange {
  // Outer none: unchanged; inner none: the retention is removed.
  std::optional<std::optional<std::uint32_t>> retention_days;
  std::optional<bool> email_previews;
};

struct RetentionOutOfRange {};
using OrganisationSettingsError = std::variant<RetentionOutOfRange, store::StoreError>;

// Applies the change; one "workspace.conversation_settings_changed" event per changed value
// (retention first) goes with the row in one write. Nothing is written when nothing changes, and
// a retention outside 1 to 3650 refuses the whole change.
[[nodiscard]] Result<void, OrganisationSettingsError> update_organisation_conversation_settings(
    store::PeopleStore& people, const std::string& organisation_id, const std::string& actor,
    const OrganisationSettingsChange& change, Instant now);

}  // namespace ruk::domain
