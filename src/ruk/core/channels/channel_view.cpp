#include "ruk/core/channels/channel_view.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/chat_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/turn_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::channels {

namespace {

using domain::SpaceResult;

constexpr std::uint32_t kThreadsRead = 5;
constexpr std::chrono::seconds kLatestThreadWindow{10};
constexpr std::chrono::seconds kWorkingTurnAge{7200};

std::uint32_t capped_count(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

bool bound_elsewhere(store::ChannelMembership membership) { return membership != store::ChannelMembership::kOpen; }

SpaceResult<std::optional<store::ChatBindingRecord>> binding_of(const ChannelServices& services,
                                                               const store::ChannelRecord& channel) {
  if (!channel.binding_id || !services.spaces.stores.chat_store) return std::optional<store::ChatBindingRecord>();
  return domain::from_store(
      services.spaces.stores.chat_store->get_channel_binding(channel.organisation_id, *channel.binding_id));
}

// The latest message time among the newest threads: those within ten seconds of the newest entry.
SpaceResult<std::optional<Instant>> last_activity(const ChannelServices& services,
                                                  const store::ChannelRecord& channel) {
  const auto& stores = services.spaces.stores;
  const auto threads = RUK_TRY(domain::from_store(stores.channel_store->list_channel_conversations(
      channel.organisation_id, channel.id, store::PageRequest{std::nullopt, kThreadsRead})));
  if (threads.items.empty()) return std::optional<Instant>();
  const Instant newest = threads.items.front().last_message_at;
  const Instant cut = newest.minus(kLatestThreadWindow);
  Instant latest = newest;
  for (const auto& thread : threads.items) {
    if (!(cut < thread.last_message_at)) continue;
    auto conversation = RUK_TRY(
        domain::from_store(stores.conversation_store->get_conversation(channel.organisation_id, thread.conversation_id)));
    if (conversation && conversation->last_message_at) latest = std::max(latest, *conversation->last_message_at);
  }
  return std::optional<Instant>(latest);
}

// A turn queued or running, recorded less than two hours ago; an unreadable turn list says nothing.
bool agent_working(const ChannelServices& services, const store::ChannelRecord& channel) {
  if (!services.spaces.stores.turn_store) return false;
  auto turns = services.spaces.stores.turn_store->list_channel_turns(channel.organisation_id, channel.id);
  if (!turns) return false;
  const Instant since = services.spaces.now().minus(kWorkingTurnAge);
  return std::ranges::any_of(*turns, [&](const store::TurnRecord& turn) {
    return (turn.status == store::JobStatus::kQueued || turn.status == store::JobStatus::kRunning) &&
           since < turn.created_at;
  });
}

}  // namespace

ChannelView channel_view_base(const std::string& caller_id, const store::ChannelRecord& channel,
                              const std::vector<store::ChannelMemberRecord>& members) {
  ChannelView view;
  view.id = channel.id;
  view.workspace_id = channel.workspace_id;
  view.name = channel.name;
  view.purpose = channel.purpose;
  view.membership = channel.membership;
  view.default_agent = channel.default_agent;
  view.pinned_file_ids = channel.pinned_file_ids;
  view.created_by = channel.created_by;
  view.updates = channel.updates;
  view.is_default = is_default_channel(channel);
  view.archived_at = channel.archived_at;
  view.created_at = channel.created_at;
  view.updated_at = channel.updated_at;
  view.member_count = capped_count(members.size());
  const auto own = std::ranges::find(members, caller_id, &store::ChannelMemberRecord::user_id);
  view.member = own != members.end();
  if (own != members.end()) view.notify = own->notify;
  return view;
}

SpaceResult<ChannelView> channel_detail(const ChannelServices& services, const domain::Caller& caller,
                                        const store::ChannelRecord& channel,
                                        const std::vector<store::ChannelMemberRecord>& members) {
  const auto& stores = services.spaces.stores;
  ChannelView view = channel_view_base(caller.user_id(), channel, members);
  if (view.is_default) {
    view.member = false;
    if (!caller.service_identity) {
      auto membership = RUK_TRY(domain::from_store(
          stores.workspace_store->get_member(channel.organisation_id, channel.workspace_id, caller.user_id())));
      view.member = membership.has_value();
    }
    view.member_count =
        RUK_TRY(domain::from_store(stores.workspace_store->count_user_members(channel.organisation_id, channel.workspace_id)));
  }

  const bool own_entry = std::ranges::find(members, caller.user_id(), &store::ChannelMemberRecord::user_id) != members.end();
  bool limited = bound_elsewhere(channel.membership) &&
                 (!own_entry || caller.service_identity || channel.platform_deleted_at.has_value());
  if (!limited) limited = channel.platform_deleted_at.has_value();
  if (!limited && channel.binding_id) limited = !RUK_TRY(binding_of(services, channel)).has_value();

  if (limited) {
    view.purpose.clear();
    view.default_agent.reset();
    view.pinned_file_ids.clear();
  } else {
    view.last_activity_at = RUK_TRY(last_activity(services, channel));
    view.working = agent_working(services, channel);
  }

  if (channel.binding_id) {
    if (auto binding = RUK_TRY(binding_of(services, channel))) {
      view.platform = binding->platform;
      if (!limited && binding->channel_name) {
        std::string_view name = *binding->channel_name;
        while (name.starts_with('#')) name.remove_prefix(1);
        view.platform_channel_name = std::string(name);
      }
    }
  }
  return view;
}

SpaceResult<std::vector<ChannelView>> list_space_channels(const ChannelServices& services,
                                                          const domain::Caller& caller,
                                                          const std::string& organisation_id,
                                                          const std::string& space_id) {
  RUK_CHECK(require_channels_available(services));
  const auto space = RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                                          domain::SpaceAccess::kReadContent));
  (void)RUK_TRY(ensure_default_channel(services.spaces, organisation_id, space_id));
  const bool admin = domain::space_access_allowed(space.facts, domain::SpaceAccess::kManage);
  store::ChannelStore& channels = *services.spaces.stores.channel_store;
  const auto records = RUK_TRY(domain::from_store(channels.list_channels(organisation_id, space_id)));

  const bool person = !caller.service_identity;
  std::vector<std::pair<std::string, ChannelView>> views;
  for (const auto& record : records) {
    const auto members = RUK_TRY(domain::from_store(channels.list_channel_members(organisation_id, record.id)));
    const bool member = std::ranges::find(members, caller.user_id(), &store::ChannelMemberRecord::user_id) != members.end();
    const bool creator =
        person && record.created_by.type == store::ActorType::kUser && record.created_by.id == caller.user_id();
    const bool visible = record.membership == store::ChannelMembership::kOpen ||
                         (member && person && !record.platform_deleted_at) || creator || admin;
    if (!visible) continue;
    auto view = RUK_TRY(channel_detail(services, caller, record, members));
    views.emplace_back(unicode_lower(view.name), std::move(view));
  }
  std::ranges::stable_sort(views, [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.id) < std::tie(b.first, b.second.id);
  });
  std::vector<ChannelView> sorted;
  sorted.reserve(views.size());
  for (auto& [key, view] : views) sorted.push_back(std::move(view));
  return sorted;
}

SpaceResult<ChannelView> get_space_channel(const ChannelServices& services, const domain::Caller& caller,
                                           const std::string& organisation_id, const std::string& space_id,
                                           const std::string& channel_id) {
  const auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  const auto members = RUK_TRY(
      domain::from_store(services.spaces.stores.channel_store->list_channel_members(organisation_id, channel_id)));
  return channel_detail(services, caller, access.channel, members);
}

}  // namespace ruk::channels
