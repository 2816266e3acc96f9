#include "ruk/core/channels/channel_model.hpp"

#include <array>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::channels {

namespace {

using domain::SpaceError;
using domain::SpaceResult;

constexpr std::size_t kNumberedNames = 5;  // the base name, then with 2 to 5
constexpr std::size_t kIdPrefixChars = 8;

std::string membership_text(store::ChannelMembership membership) { return std::string(store::to_text(membership)); }

store::OutboxEvent channel_created_event(const store::ChannelRecord& channel) {
  events::PayloadMessage<events::PayloadKind::channel_created> message;
  message.set_channel_id(channel.id);
  message.set_membership(membership_text(channel.membership));
  const bool system = channel.created_by.type == store::ActorType::kSystem;
  message.set_by(system ? std::string() : channel.created_by.id);
  std::optional<std::string_view> actor;
  if (!system) actor = channel.created_by.id;
  return events::build_event_envelope(actor, channel.organisation_id, channel.workspace_id,
                                      events::Payload::of<events::PayloadKind::channel_created>(std::move(message)));
}

SpaceResult<std::optional<store::Locale>> organisation_locale(const domain::SpaceServices& services,
                                                              const std::string& organisation_id) {
  auto organisation = RUK_TRY(domain::from_store(services.stores.organisation_store->get_organisation(organisation_id)));
  if (!organisation) return std::optional<store::Locale>();
  return organisation->default_locale;
}

SpaceResult<store::ChannelRecord> stored_after_race(const domain::SpaceServices& services,
                                                    const std::string& organisation_id, const std::string& id) {
  auto stored = RUK_TRY(domain::from_store(services.stores.channel_store->get_channel(organisation_id, id)));
  if (!stored) return fail(SpaceError::internal("the default channel " + id + " is neither created nor stored"));
  return std::move(*stored);
}

template <class Message, events::PayloadKind Kind>
store::OutboxEvent member_event(const std::optional<std::string>& by, const store::ChannelRecord& channel,
                                const std::string& user_id, std::string_view source) {
  Message message;
  message.set_channel_id(channel.id);
  message.set_user_id(user_id);
  message.set_source(std::string(source));
  if (by) message.set_by(*by);
  std::optional<std::string_view> actor;
  if (by) actor = *by;
  return events::build_event_envelope(actor, channel.organisation_id, channel.workspace_id,
                                      events::Payload::of<Kind>(std::move(message)));
}

}  // namespace

std::string space_channel_id(std::string_view kind, std::string_view organisation_id, std::string_view space_id) {
  std::string text;
  text.reserve(kind.size() + organisation_id.size() + space_id.size() + 2);
  text.append(kind).append("\n").append(organisation_id).append("\n").append(space_id);
  const Sha256Digest digest = sha256(text);
  UuidBytes bytes{};
  std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0FU) | 0x40U);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3FU) | 0x80U);
  return uuid_to_string(bytes);
}

std::string default_channel_id(std::string_view organisation_id, std::string_view space_id) {
  return space_channel_id(kDefaultChannelKind, organisation_id, space_id);
}

bool is_default_channel(const store::ChannelRecord& channel) {
  return channel.id == default_channel_id(channel.organisation_id, channel.workspace_id);
}

std::string_view default_channel_base_name(std::optional<store::Locale> locale) {
  if (!locale) return "General";
  switch (*locale) {
    case store::Locale::kEn: return "General";
    case store::Locale::kDe: return "Allgemein";
    case store::Locale::kFr: return "G\xC3\xA9n\xC3\xA9ral";
    case store::Locale::kEs: return "General";
    case store::Locale::kIt: return "Generale";
    case store::Locale::kEl: return "\xCE\x93\xCE\xB5\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
    case store::Locale::kHu: return "\xC3\x81ltal\xC3\xA1nos";
  }
  return "General";
}

SpaceError channel_not_found() { return SpaceError::not_found("channel"); }

SpaceResult<store::ChannelRecord> ensure_default_channel(const domain::SpaceServices& services,
                                                         const std::string& organisation_id,
                                                         const std::string& space_id,
                                                         std::optional<store::Locale> locale,
                                                         std::optional<store::ActorRef> actor) {
  const std::string id = default_channel_id(organisation_id, space_id);
  store::ChannelStore& channels = *services.stores.channel_store;
  if (auto stored = RUK_TRY(domain::from_store(channels.get_channel(organisation_id, id)))) return std::move(*stored);

  if (!locale) locale = RUK_TRY(organisation_locale(services, organisation_id));
  const std::string base(default_channel_base_name(locale));
  std::vector<std::string> names = {base};
  for (std::size_t n = 2; n <= kNumberedNames; ++n) names.push_back(base + " " + std::to_string(n));
  names.push_back(base + " " + id.substr(0, kIdPrefixChars));

  const Instant now = services.now();
  for (const auto& name : names) {
    store::ChannelRecord channel;
    channel.organisation_id = organisation_id;
    channel.workspace_id = space_id;
    channel.id = id;
    channel.name = name;
    channel.membership = store::ChannelMembership::kOpen;
    channel.created_by = actor.value_or(store::ActorRef{store::ActorType::kSystem, "ruk"});
    channel.created_at = channel.updated_at = now;
    const store::OutboxEvent event = channel_created_event(channel);
    const auto outcome = RUK_TRY(domain::from_store(channels.create_channel(channel, {}, std::span(&event, 1))));
    switch (outcome.kind) {
      case store::CreateChannelOutcome::Kind::kCreated:
        return channel;
      case store::CreateChannelOutcome::Kind::kNameTaken:
        continue;
      case store::CreateChannelOutcome::Kind::kAlreadyExists:
        return stored_after_race(services, organisation_id, id);
    }
  }
  return stored_after_race(services, organisation_id, id);
}

SpaceResult<std::optional<store::ChannelRecord>> load_space_channel(const domain::SpaceServices& services,
                                                                    const std::string& organisation_id,
                                                                    const std::string& space_id,
                                                                    const std::string& channel_id) {
  if (channel_id == default_channel_id(organisation_id, space_id))
    return std::optional<store::ChannelRecord>(RUK_TRY(ensure_default_channel(services, organisation_id, space_id)));
  auto channel =
      RUK_TRY(domain::from_store(services.stores.channel_store->get_channel(organisation_id, channel_id)));
  if (!channel || channel->workspace_id != space_id) return std::optional<store::ChannelRecord>();
  return channel;
}

store::OutboxEvent build_channel_member_added_event(const std::optional<std::string>& by,
                                                    const store::ChannelRecord& channel, const std::string& user_id,
                                                    std::string_view source) {
  return member_event<events::PayloadMessage<events::PayloadKind::channel_member_added>,
                      events::PayloadKind::channel_member_added>(by, channel, user_id, source);
}

store::OutboxEvent build_channel_member_removed_event(const std::optional<std::string>& by,
                                                      const store::ChannelRecord& channel, const std::string& user_id,
                                                      std::string_view source) {
  return member_event<events::PayloadMessage<events::PayloadKind::channel_member_removed>,
                      events::PayloadKind::channel_member_removed>(by, channel, user_id, source);
}

}  // namespace ruk::channels
