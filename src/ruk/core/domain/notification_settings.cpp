#include "ruk/core/domain/notification_settings.hpp"

#include <algorithm>

#include "ruk/core/domain/area_events.hpp"

namespace ruk::domain {
namespace {

using store::DeliveryFrequency;
using store::DeliveryMethod;
using store::NotificationKind;
using store::NotifyLevel;

store::NotifyLevel default_level(std::string_view conversation_kind) {
  if (conversation_kind == "shared") return NotifyLevel::kMentions;
  if (conversation_kind == "channel") return NotifyLevel::kNewPosts;
  return NotifyLevel::kAll;
}

store::KindDelivery default_delivery(NotificationKind kind) {
  return {kind == NotificationKind::kWorkflowSucceeded ? DeliveryMethod::kInbox : DeliveryMethod::kEmail,
          DeliveryFrequency::kImmediately};
}

NotificationKind kind_at(std::size_t i) { return static_cast<NotificationKind>(i); }

bool in_email_off(const store::NotificationPreferences& preferences, NotificationKind kind) {
  return std::find(preferences.email_off.begin(), preferences.email_off.end(), kind) != preferences.email_off.end();
}

}  // namespace

NotifyLevel level_in_effect(const store::NotificationPreferences& preferences, std::string_view conversation_kind) {
  auto found = preferences.levels.find(std::string(conversation_kind));
  return found != preferences.levels.end() ? found->second : default_level(conversation_kind);
}

store::KindDelivery delivery_for_kind(const store::NotificationPreferences& preferences, NotificationKind kind) {
  auto found = preferences.delivery.find(std::string(store::to_text(kind)));
  store::KindDelivery delivery = found != preferences.delivery.end() ? found->second : default_delivery(kind);
  if (delivery.method == DeliveryMethod::kEmail && in_email_off(preferences, kind)) delivery.method = DeliveryMethod::kInbox;
  return delivery;
}

NotificationSettingsView notification_settings_view(const std::optional<store::UserProfileRecord>& profile,
                                                    bool chat_linked) {
  const store::NotificationPreferences none;
  const store::NotificationPreferences& preferences = profile ? profile->notifications : none;
  NotificationSettingsView view;
  for (std::size_t i = 0; i < kConversationKinds.size(); ++i) view.levels[i] = level_in_effect(preferences, kConversationKinds[i]);
  view.email_off = preferences.email_off;
  view.daily_digest = preferences.daily_digest;
  for (std::size_t i = 0; i < kNotificationKindCount; ++i) {
    view.delivery.push_back({kind_at(i), delivery_for_kind(preferences, kind_at(i))});
  }
  view.chat_linked = chat_linked;
  if (profile) view.do_not_disturb_until = profile->do_not_disturb_until;
  return view;
}

std::vector<std::string> apply_settings_change(store::UserProfileRecord& profile,
                                               const NotificationSettingsChange& change) {
  const store::UserProfileRecord before = profile;
  store::NotificationPreferences& preferences = profile.notifications;
  for (std::size_t i = 0; i < kConversationKinds.size(); ++i) {
    if (change.levels[i]) preferences.levels[std::string(kConversationKinds[i])] = *change.levels[i];
  }
  if (change.email_off) {
    // Sorted by name (not kind order), each kind once.
    std::vector<NotificationKind> kinds = *change.email_off;
    std::sort(kinds.begin(), kinds.end(), [](NotificationKind a, NotificationKind b) {
      return store::to_text(a) < store::to_text(b);
    });
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    preferences.email_off = std::move(kinds);
  }
  if (change.daily_digest) preferences.daily_digest = *change.daily_digest;
  for (const NotificationDeliveryChange& entry : change.delivery) {
    if (entry.delivery.method == DeliveryMethod::kEmail) std::erase(preferences.email_off, entry.kind);
    const std::string name(store::to_text(entry.kind));
    if (entry.delivery == default_delivery(entry.kind)) {
      preferences.delivery.erase(name);
    } else {
      preferences.delivery[name] = entry.delivery;
    }
  }
  if (change.do_not_disturb_until) profile.do_not_disturb_until = *change.do_not_disturb_until;

  std::vector<std::string> changed;
  if (profile.notifications != before.notifications) changed.emplace_back("notifications");
  if (profile.do_not_disturb_until != before.do_not_disturb_until) changed.emplace_back("do_not_disturb_until");
  return changed;
}

store::StoreResult<store::UserProfileRecord> update_notification_settings(store::PeopleStore& people,
                                                                          const Clock& clock,
                                                                          const std::string& organisation_id,
                                                                          const std::string& user_id,
                                                                          const NotificationSettingsChange& change) {
  auto updated = people.update_user_profile(
      organisation_id, user_id, [&](store::UserProfileRecord& profile) -> std::optional<std::vector<store::OutboxEvent>> {
        const auto changed = apply_settings_change(profile, change);
        if (changed.empty()) return std::nullopt;
        profile.updated_at = clock.now();
        return std::vector<store::OutboxEvent>{profile_updated_event(organisation_id, user_id, changed)};
      });
  if (!updated) return fail(updated.error());
  return std::move(updated->profile);
}

bool apply_unsubscribe(store::NotificationPreferences& preferences, UnsubscribeTarget target,
                       std::optional<NotificationKind> kind) {
  const store::NotificationPreferences before = preferences;
  switch (target) {
    case UnsubscribeTarget::kKind:
      if (kind && !in_email_off(preferences, *kind)) preferences.email_off.push_back(*kind);
      break;
    case UnsubscribeTarget::kDailyDigest:
    case UnsubscribeTarget::kWeeklyDigest: {
      const auto frequency =
          target == UnsubscribeTarget::kDailyDigest ? DeliveryFrequency::kDaily : DeliveryFrequency::kWeekly;
      if (target == UnsubscribeTarget::kDailyDigest) preferences.daily_digest = false;
      for (std::size_t i = 0; i < kNotificationKindCount; ++i) {
        const auto delivery = delivery_for_kind(preferences, kind_at(i));
        if (delivery.method == DeliveryMethod::kEmail && delivery.frequency == frequency) {
          preferences.delivery[std::string(store::to_text(kind_at(i)))] = {DeliveryMethod::kInbox, frequency};
        }
      }
      break;
    }
  }
  return preferences != before;
}

}  // namespace ruk::domain
