// A person's notification settings: the levels per conversation kind, the kinds never e-mailed,
// the daily digest, the delivery of each notification kind and do not disturb, kept in the
// person's profile. Defaults, the delivery in effect, changes and the unsubscribe link's change.
// Stateless; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/records/profile_records.hpp"

namespace ruk::domain {

// The conversation kinds levels are kept for, in their order.
inline constexpr std::array<std::string_view, 4> kConversationKinds = {"direct", "group", "shared", "channel"};
inline constexpr std::size_t kNotificationKindCount = 14;

[[nodiscard]] store::NotifyLevel level_in_effect(const store::NotificationPreferences& preferences,
                                                 std::string_view conversation_kind);
// The kind's own entry, else e-mail at once (the inbox at once for a flow that succeeded); e-mail
// becomes the inbox, keeping the frequency, for a kind the person gets no e-mail for.
[[nodiscard]] store::KindDelivery delivery_for_kind(const store::NotificationPreferences& preferences,
                                                    store::NotificationKind kind);

struct KindDeliveryView {
  store::NotificationKind kind;
  store::KindDelivery delivery;
};

struct NotificationSettingsView {
  std::array<store::NotifyLevel, 4> levels{};  // in kConversationKinds order
  std::vector<store::NotificationKind> email_off;
  bool daily_digest = false;
  std::vector<KindDeliveryView> delivery;  // all fourteen kinds, in kind order
  bool chat_linked = false;
  std::optional<Instant> do_not_disturb_until;
};

// The settings in effect of a profile, or of a person without one.
[[nodiscard]] NotificationSettingsView notification_settings_view(const std::optional<store::UserProfileRecord>& profile,
                                                                  bool chat_linked);

struct NotificationDeliveryChange {
  store::NotificationKind kind = store::NotificationKind::kMention;
  store::KindDelivery delivery;
};

// What a person changes; every field left out keeps its setting.
struct NotificationSettingsChange {
  std::array<std::optional<store::NotifyLevel>, 4> levels{};  // in kConversationKinds order
  std::optional<std::vector<store::NotificationKind>> email_off;
  std::optional<bool> daily_digest;
  std::vector<NotificationDeliveryChange> delivery;
  // Outer none: unchanged; inner none: do not disturb ends.
  std::optional<std::optional<Instant>> do_not_disturb_until;
};

// Applies the change and answers the changed fields: "notifications" and/or "do_not_disturb_until".
[[nodiscard]] std::vector<std::string> apply_settings_change(store::UserProfileRecord& profile,
                                                             const NotificationSettingsChange& change);

// Changes the person's settings in one store transaction with their ProfileUpdated event; nothing
// is written when nothing changes. Answers the profile as it stands afterwards.
[[nodiscard]] store::StoreResult<store::UserProfileRecord> update_notification_settings(
    store::PeopleStore& people, const Clock& clock, const std::string& organisation_id, const std::string& user_id,
    const NotificationSettingsChange& change);

// What an unsubscribe link turns off: a kind's e-mails, the daily or the weekly digest. None for any
// other word (only exact wire names count).
enum class UnsubscribeTarget { kKind, kDailyDigest, kWeeklyDigest };
// Applies the link's change to the preferences; answers whether anything changed. A kind is
// appended to email_off (at the end) unless already there.
[[nodiscard]] bool apply_unsubscribe(store::NotificationPreferences& preferences, UnsubscribeTarget target,
                                     std::optional<store::NotificationKind> kind);

}  // namespace ruk::domain
