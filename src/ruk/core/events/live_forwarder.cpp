#include "ruk/core/events/live_forwarder.hpp"

#include "ruk/core/events/envelope.hpp"
#include "ruk/events/v1/conversations.pb.h"
#include "ruk/events/v1/flows.pb.h"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::events {
namespace {

using K = PayloadKind;

LiveHint hint(LiveHintKind kind, HintTarget target = {}) {
  LiveHint h;
  static_cast<HintTarget&>(h) = std::move(target);
  h.kind = kind;
  return h;
}

LiveHint entries(std::vector<std::string> parent_ids = {}) {
  return hint(LiveHintKind::entries, hint_target_for_ids(parent_ids));
}

LiveHint file(const std::string& file_id) { return hint(LiveHintKind::file, hint_target_for_first_id(file_id)); }

LiveHint scan(const std::string& file_id, const std::string& version_id, ScanStatus status) {
  LiveHint h = hint(LiveHintKind::scan, hint_target_for_first_id(file_id));
  h.version_id = version_id;
  h.scan_status = status;
  return h;
}

LiveHint records(const std::string& collection_id) {
  return hint(LiveHintKind::records, hint_target_for_third_id(collection_id));
}

ScanStatus scan_status_of(const std::string& text) {
  switch (scan_verdict_from_name(text)) {
    case FileScanVerdict::clean: return ScanStatus::clean;
    case FileScanVerdict::infected: return ScanStatus::infected;
    case FileScanVerdict::failed: return ScanStatus::failed;
    case FileScanVerdict::unknown: break;
  }
  return ScanStatus::scanning;
}

template <class M>
std::vector<LiveHint> channel_message_hints(const M& m) {
  if (m.channel_id().empty()) return {};
  return {hint(LiveHintKind::channels)};
}

std::vector<LiveHint> space_hints(const Payload& p) {
  const auto& msg = p.message();
  switch (p.kind()) {
    case K::workspace_updated:
    case K::workspace_archived:
    case K::workspace_unarchived:
    case K::workspace_deleted:
    case K::workspace_restored:
      return {hint(LiveHintKind::workspace)};
    case K::workspace_member_added:
    case K::workspace_member_role_changed:
    case K::workspace_member_removed:
    case K::workspace_member_self_joined:
      return {hint(LiveHintKind::members)};
    case K::folder_created:
      return {entries({static_cast<const v1::FolderCreated&>(msg).parent_id()})};
    case K::folder_moved: {
      const auto& m = static_cast<const v1::FolderMoved&>(msg);
      return {entries({m.from_parent_id(), m.to_parent_id()}), hint(LiveHintKind::trash)};
    }
    case K::folder_renamed:
    case K::folder_trashed:
    case K::folder_restored:
    case K::folder_purged:
      return {entries(), hint(LiveHintKind::trash)};
    case K::file_created: {
      const auto& m = static_cast<const v1::FileCreated&>(msg);
      return {entries({m.parent_id()}), file(m.file_id())};
    }
    case K::file_version_created:
      return {file(static_cast<const v1::FileVersionCreated&>(msg).file_id())};
    case K::file_renamed:
      return {entries(), file(static_cast<const v1::FileRenamed&>(msg).file_id())};
    case K::file_moved: {
      const auto& m = static_cast<const v1::FileMoved&>(msg);
      return {entries({m.from_parent_id(), m.to_parent_id()}), file(m.file_id())};
    }
    case K::file_trashed:
      return {entries(), file(static_cast<const v1::FileTrashed&>(msg).file_id()), hint(LiveHintKind::trash)};
    case K::file_restored: {
      const auto& m = static_cast<const v1::FileRestored&>(msg);
      return {entries({m.to_parent_id()}), file(m.file_id()), hint(LiveHintKind::trash)};
    }
    case K::file_purged:
      return {file(static_cast<const v1::FilePurged&>(msg).file_id()), hint(LiveHintKind::trash)};
    case K::file_version_scanned: {
      const auto& m = static_cast<const v1::FileVersionScanned&>(msg);
      return {scan(m.file_id(), m.version_id(), scan_status_of(m.scan_status()))};
    }
    case K::file_version_quarantined: {
      const auto& m = static_cast<const v1::FileVersionQuarantined&>(msg);
      return {scan(m.file_id(), m.version_id(), ScanStatus::infected)};
    }
    case K::connector_mount_created:
    case K::connector_mount_removed:
      return {entries()};
    case K::connector_entry_changed: {
      const auto& m = static_cast<const v1::ConnectorEntryChanged&>(msg);
      if (m.entry_id().empty()) return {entries()};
      return {entries(), file(m.entry_id())};
    }
    case K::conversation_message_posted:
      return channel_message_hints(static_cast<const v1::ConversationMessagePosted&>(msg));
    case K::conversation_message_edited:
      return channel_message_hints(static_cast<const v1::ConversationMessageEdited&>(msg));
    case K::conversation_message_deleted:
      return channel_message_hints(static_cast<const v1::ConversationMessageDeleted&>(msg));
    case K::record_created:
    case K::record_updated:
    case K::record_deleted:
      return {records(static_cast<const v1::RecordChange&>(msg).collection_id())};
    case K::record_commented:
      return {records(static_cast<const v1::RecordCommented&>(msg).collection_id())};
    case K::record_source_added:
    case K::record_source_removed:
    case K::record_source_synced:
    case K::record_source_write_failed:
    case K::record_source_confirmed:
    case K::record_source_people_changed:
      return {records(static_cast<const v1::RecordSourceChange&>(msg).collection_id())};
    case K::app_approved:
    case K::app_approval_revoked:
      return {hint(LiveHintKind::apps)};
    default:
      return {};
  }
}

struct Personal {
  std::string user_id;
  std::string text;
};

// The person and text of a personal event; none for every other event.
std::optional<Personal> personal_message(const Payload& p) {
  const auto& msg = p.message();
  switch (p.kind()) {
    case K::notification_created: {
      const auto& m = static_cast<const v1::NotificationCreated&>(msg);
      return Personal{m.user_id(), m.notification_id()};
    }
    case K::notification_read: {
      const auto& m = static_cast<const v1::NotificationsRead&>(msg);
      if (m.notification_ids().empty()) return std::nullopt;
      return Personal{m.user_id(), m.notification_ids(0)};
    }
    case K::conversation_archived:
      return Personal{static_cast<const v1::ConversationArchived&>(msg).user_id(), ""};
    case K::conversation_unarchived:
      return Personal{static_cast<const v1::ConversationUnarchived&>(msg).user_id(), ""};
    default:
      return std::nullopt;
  }
}

}  // namespace

void forward_live_hints(const EventEnvelope& envelope, LiveEventBus& bus) {
  if (envelope.payload) {
    if (auto personal = personal_message(*envelope.payload)) {
      bus.send_user_text(live_user_subject(envelope.organisation_id, personal->user_id), personal->text);
      return;
    }
  }
  std::vector<LiveHint> hints;
  if (envelope.payload) hints = space_hints(*envelope.payload);
  // An empty list still visits the subscribers, which clears out departed ones.
  bus.publish_hints(live_space_subject(envelope.organisation_id, envelope.workspace_id), hints);
}

void forward_live_hints(const store::OutboxEvent& event, LiveEventBus& bus) {
  forward_live_hints(std::string_view(event.payload), bus);
}

void forward_live_hints(std::string_view encoded_envelope, LiveEventBus& bus) {
  auto envelope = decode_event_envelope(encoded_envelope);
  if (!envelope) return;
  forward_live_hints(*envelope, bus);
}

}  // namespace ruk::events
