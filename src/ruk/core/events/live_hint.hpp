// Live invalidation hints: what part of a client's view of a space is stale,
// narrowed by ids, never the changed data itself. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::events {

enum class LiveHintKind : std::uint8_t {
  workspace, members, entries, trash, file, scan, records, channels, apps,
  revoked,   // the last hint of a stream whose caller lost access to the space
  presence,  // someone of the space appeared or went away
  runs,      // the space's runs changed
};

// "workspace", "members", ... as hints are named to clients.
std::string_view live_hint_kind_name(LiveHintKind kind);

enum class ScanStatus : std::uint8_t { scanning, clean, infected, failed };

std::string_view scan_status_name(ScanStatus status);

// The parts of a hint that narrow what to reload. Absent parts are left out
// of the hint's JSON form.
struct HintTarget {
  std::optional<std::vector<std::string>> parent_ids;  // folders whose listings changed
  std::optional<std::string> file_id;
  std::optional<std::string> version_id;
  std::optional<std::string> collection_id;
  std::optional<ScanStatus> scan_status;
  friend bool operator==(const HintTarget&, const HintTarget&) = default;
};

struct LiveHint : HintTarget {
  LiveHintKind kind = LiveHintKind::workspace;
  std::optional<std::uint64_t> revision;
  friend bool operator==(const LiveHint&, const LiveHint&) = default;
};

// A target holding the non-empty ids of the list, in order (an empty list, not
// an absent one, when none is left).
HintTarget hint_target_for_ids(const std::vector<std::string>& ids);
// A target naming one file.
HintTarget hint_target_for_first_id(std::string id);
// A target naming one collection.
HintTarget hint_target_for_third_id(std::string id);

// A file-scan verdict as read from a scan result's status text.
enum class FileScanVerdict : std::uint8_t { unknown = 0, clean = 1, infected = 2, failed = 3 };

// "clean", "infected" and "failed" exactly; anything else is unknown.
FileScanVerdict scan_verdict_from_name(std::string_view name);

// "ruk.live.v1.<organisation>.<space>"; ids are inserted as they are.
std::string live_space_subject(std::string_view organisation_id, std::string_view workspace_id);
// "ruk.live.v1.<organisation>.users.<user>"
std::string live_user_subject(std::string_view organisation_id, std::string_view user_id);

}  // namespace ruk::events
