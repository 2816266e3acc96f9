#include "ruk/core/events/live_hint.hpp"

namespace ruk::events {

std::string_view live_hint_kind_name(LiveHintKind kind) {
  switch (kind) {
    case LiveHintKind::workspace: return "workspace";
    case LiveHintKind::members: return "members";
    case LiveHintKind::entries: return "entries";
    case LiveHintKind::trash: return "trash";
    case LiveHintKind::file: return "file";
    case LiveHintKind::scan: return "scan";
    case LiveHintKind::records: return "records";
    case LiveHintKind::channels: return "channels";
    case LiveHintKind::apps: return "apps";
    case LiveHintKind::revoked: return "revoked";
    case LiveHintKind::presence: return "presence";
    case LiveHintKind::runs: return "runs";
  }
  return "workspace";
}

std::string_view scan_status_name(ScanStatus status) {
  switch (status) {
    case ScanStatus::scanning: return "scanning";
    case ScanStatus::clean: return "clean";
    case ScanStatus::infected: return "infected";
    case ScanStatus::failed: return "failed";
  }
  return "scanning";
}

HintTarget hint_target_for_ids(const std::vector<std::string>& ids) {
  HintTarget target;
  target.parent_ids.emplace();
  for (const std::string& id : ids) {
    if (!id.empty()) target.parent_ids->push_back(id);
  }
  return target;
}

HintTarget hint_target_for_first_id(std::string id) {
  HintTarget target;
  target.file_id = std::move(id);
  return target;
}

HintTarget hint_target_for_third_id(std::string id) {
  HintTarget target;
  target.collection_id = std::move(id);
  return target;
}

FileScanVerdict scan_verdict_from_name(std::string_view name) {
  if (name == "clean") return FileScanVerdict::clean;
  if (name == "infected") return FileScanVerdict::infected;
  if (name == "failed") return FileScanVerdict::failed;
  return FileScanVerdict::unknown;
}

std::string live_space_subject(std::string_view organisation_id, std::string_view workspace_id) {
  std::string subject = "ruk.live.v1.";
  subject += organisation_id;
  subject += '.';
  subject += workspace_id;
  return subject;
}

std::string live_user_subject(std::string_view organisation_id, std::string_view user_id) {
  std::string subject = "ruk.live.v1.";
  subject += organisation_id;
  subject += ".users.";
  subject += user_id;
  return subject;
}

}  // namespace ruk::events
