#include "ruk/core/channels/channel_pins.hpp"

#include <algorithm>

#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::channels {

namespace {

using domain::SpaceError;
using domain::SpaceResult;

// The file when it is live in the space and every folder above it is too; otherwise "file not
// found" (404), as the file area answers what the caller can't open.
SpaceResult<store::FileRecord> readable_file(const ChannelServices& services, const std::string& organisation_id,
                                             const std::string& space_id, const std::string& file_id) {
  store::FileStore& files = *services.spaces.stores.file_store;
  auto file = RUK_TRY(domain::from_store(files.get_file(organisation_id, space_id, file_id)));
  if (!file || file->status != store::FileStatus::kActive || file->trashed_at) return fail(SpaceError::not_found("file"));
  std::string parent = file->parent_id;
  for (std::size_t depth = 0; parent != "root"; ++depth) {
    if (depth == 32) return fail(SpaceError::not_found("file"));
    auto folder = RUK_TRY(domain::from_store(files.get_folder(organisation_id, space_id, parent)));
    if (!folder || folder->status != store::FileStatus::kActive || folder->trashed_at)
      return fail(SpaceError::not_found("file"));
    parent = folder->parent_id;
  }
  return std::move(*file);
}

bool is_not_found(const SpaceError& error) {
  if (error.as<domain::NotFound>()) return true;
  const auto* refusal = error.as<domain::Refusal>();
  return refusal && refusal->status == 404;
}

SpaceResult<std::vector<store::FileRecord>> pinned_files(const ChannelServices& services, const ChannelAccess& access) {
  std::vector<store::FileRecord> files;
  for (const auto& id : access.channel.pinned_file_ids) {
    auto file = readable_file(services, access.channel.organisation_id, access.channel.workspace_id, id);
    if (file) {
      files.push_back(std::move(*file));
    } else if (!is_not_found(file.error())) {
      return fail(std::move(file).error());
    }
  }
  return files;
}

SpaceResult<ChannelAccess> load_for_pin_change(const ChannelServices& services, const domain::Caller& caller,
                                               const std::string& organisation_id, const std::string& space_id,
                                               const std::string& channel_id) {
  auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  if (!access.reads_in_full) return fail(channel_not_found());
  if (access.channel.archived_at)
    return fail(SpaceError::refused(409, "channel_archived", "this channel is archived and read-only"));
  (void)RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                             domain::SpaceAccess::kWriteContent));
  return access;
}

SpaceResult<void> write_pins(const ChannelServices& services, const domain::Caller& caller,
                             const store::ChannelRecord& stored, std::vector<std::string> pins,
                             const std::string& file_id) {
  store::ChannelRecord record = stored;
  record.pinned_file_ids = std::move(pins);
  record.updated_at = services.spaces.now();
  const store::OutboxEvent event = domain::channel_updated_event(caller.user_id(), record, {"pins"}, file_id);
  const auto outcome = RUK_TRY(domain::from_store(services.spaces.stores.channel_store->update_channel(
      record, stored.name, std::span(&event, 1), stored.updated_at)));
  switch (outcome.kind) {
    case store::UpdateChannelOutcome::Kind::kUpdated:
      return {};
    case store::UpdateChannelOutcome::Kind::kMissing:
      return fail(channel_not_found());
    case store::UpdateChannelOutcome::Kind::kChanged:
      return fail(SpaceError::refused(409, "conflict", "the channel changed meanwhile; load it again and retry"));
    case store::UpdateChannelOutcome::Kind::kNameTaken:
      break;
  }
  return fail(SpaceError::internal("a pin change of channel " + record.id + " met a taken name"));
}

}  // namespace

SpaceResult<std::vector<store::FileRecord>> list_channel_pins(const ChannelServices& services,
                                                              const domain::Caller& caller,
                                                              const std::string& organisation_id,
                                                              const std::string& space_id,
                                                              const std::string& channel_id) {
  const auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  if (!access.reads_in_full) return fail(channel_not_found());
  return pinned_files(services, access);
}

SpaceResult<std::vector<store::FileRecord>> pin_channel_file(const ChannelServices& services,
                                                             const domain::Caller& caller,
                                                             const std::string& organisation_id,
                                                             const std::string& space_id,
                                                             const std::string& channel_id,
                                                             const std::string& file_id) {
  auto access = RUK_TRY(load_for_pin_change(services, caller, organisation_id, space_id, channel_id));
  auto& pins = access.channel.pinned_file_ids;
  if (std::ranges::find(pins, file_id) != pins.end()) return pinned_files(services, access);
  if (pins.size() >= kMaxPins)
    return fail(SpaceError::invalid("file_id", "too_many", "file_id must have at most 20 entries",
                                    {domain::ErrorDetail{"max", static_cast<std::int64_t>(kMaxPins)}}));
  if (auto file = readable_file(services, organisation_id, space_id, file_id); !file) {
    if (is_not_found(file.error()))
      return fail(SpaceError::refused(422, "invalid_file", "No file " + file_id + " in this space"));
    return fail(std::move(file).error());
  }
  std::vector<std::string> changed = pins;
  changed.push_back(file_id);
  RUK_CHECK(write_pins(services, caller, access.channel, changed, file_id));
  access.channel.pinned_file_ids = std::move(changed);
  return pinned_files(services, access);
}

SpaceResult<void> unpin_channel_file(const ChannelServices& services, const domain::Caller& caller,
                                     const std::string& organisation_id, const std::string& space_id,
                                     const std::string& channel_id, const std::string& file_id) {
  const auto access = RUK_TRY(load_for_pin_change(services, caller, organisation_id, space_id, channel_id));
  std::vector<std::string> changed = access.channel.pinned_file_ids;
  if (std::erase(changed, file_id) == 0) return fail(SpaceError::not_found("pinned file"));
  return write_pins(services, caller, access.channel, std::move(changed), file_id);
}

}  // namespace ruk::channels
