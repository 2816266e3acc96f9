#include "ruk/core/channels/channel_access.hpp"

#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/channel_store.hpp"

namespace ruk::channels {

using domain::SpaceResult;

SpaceResult<void> require_channels_available(const ChannelServices& services) {
  if (!services.channels_enabled || !services.spaces.release_gate) return fail(channel_not_found());
  const bool open = RUK_TRY(domain::from_store(services.spaces.release_gate->release_gate_open()));
  if (!open) return fail(channel_not_found());
  return {};
}

bool may_manage_channel(const domain::Caller& caller, const domain::SpaceAccessFacts& facts,
                        const store::ChannelRecord& channel) {
  if (domain::space_access_allowed(facts, domain::SpaceAccess::kManage)) return true;
  return !caller.service_identity && channel.created_by.type == store::ActorType::kUser &&
         channel.created_by.id == caller.user_id();
}

SpaceResult<ChannelAccess> load_readable_channel(const ChannelServices& services, const domain::Caller& caller,
                                                 const std::string& organisation_id, const std::string& space_id,
                                                 const std::string& channel_id) {
  RUK_CHECK(require_channels_available(services));
  auto space = RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                                    domain::SpaceAccess::kReadContent));
  store::ChannelStore& channels = *services.spaces.stores.channel_store;
  auto channel = RUK_TRY(domain::from_store(channels.get_channel(organisation_id, channel_id)));
  if (!channel || channel->workspace_id != space_id) return fail(channel_not_found());
  auto member =
      RUK_TRY(domain::from_store(channels.get_channel_member(organisation_id, channel_id, caller.user_id())));
  // A service identity never belongs to a channel.
  const bool person = !caller.service_identity;
  const bool reads_in_full = channel->membership == store::ChannelMembership::kOpen ||
                             (member && person && !channel->platform_deleted_at);
  if (!reads_in_full && !may_manage_channel(caller, space.facts, *channel)) return fail(channel_not_found());
  return ChannelAccess{std::move(*channel), std::move(space), std::move(member), reads_in_full};
}

}  // namespace ruk::channels
