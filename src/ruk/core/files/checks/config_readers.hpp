// What the configuration-file checks need of the areas that own the formats: the flow, connections,
// board, dashboard and collection readers and their checks against a space, the YAML positions of
// a document, the app manifest reader and the app's snapshot, and the space's collections. An
// installation without those areas answers with NoConfigReaders: every check reports that it is
// not available. Implementations are shared: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/checks/file_check.hpp"
#include "ruk/core/files/file_error.hpp"
#include "ruk/core/files/space_access.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"

namespace ruk::files {

// Something a flow refers to that the space identity can't reach.
struct UnreachableItem {
  std::string kind;  // "identity" when the identity itself isn't active
  std::string reference;
  std::string access;
  std::optional<std::string> step;
};

struct FlowCheckReport {
  std::vector<ReaderIssue> issues;
  std::vector<UnreachableItem> unreachable;
};

// A collection of the space, as the space checks look it up.
struct CollectionEntry {
  std::string name;
  std::string file_id;
  bool built_in = false;
  bool file_trashed = false;
  bool applied = false;
};

struct BoardDefinition {
  std::string collection;
};

struct DashboardSource {
  std::string name;
  std::optional<std::string> collection;
  std::optional<std::string> file;
};

struct DashboardDefinition {
  std::optional<std::string> refreshed_by;
  std::vector<DashboardSource> sources;  // by name
};

struct CollectionDefinition {
  std::string name;
  std::optional<std::string> extends;
  std::vector<std::pair<std::string, std::string>> file_defaults;  // (field key, file id) of file fields
};

template <class Definition>
using ReadOutcome = Result<Definition, std::vector<ReaderIssue>>;

// The TOML reader's refusal of a manifest: its message and, when known, the byte offset.
struct ManifestReadError {
  std::string message;
  std::optional<std::size_t> offset;
};

// The app checked in its space as an approval would see it.
struct AppSnapshotRefusal {
  std::string code;  // "app_too_large", "default_file_missing", "duplicate_id", "file_scanning", "invalid_value"
  std::string message;
  std::string path;  // the file it is about; empty for the whole app
};

class ConfigReaders {
 public:
  virtual ~ConfigReaders() = default;

  // Flows: reading only, or the full check against the space; the kinds of the steps in order.
  [[nodiscard]] virtual std::vector<ReaderIssue> read_flow_file(const std::string& text) = 0;
  [[nodiscard]] virtual FileResult<FlowCheckReport> check_flow_file(const SpaceAccess& access, const Caller& caller,
                                                                    const std::string& text) = 0;
  [[nodiscard]] virtual std::vector<std::string> flow_step_kinds(const std::string& text) = 0;
  // One sentence per step whose incoming arrows changed against the version before.
  [[nodiscard]] virtual FileResult<std::vector<std::string>> flow_path_changes(const store::FileRecord& file,
                                                                               const store::FileVersionRecord& version) = 0;

  [[nodiscard]] virtual std::vector<ReaderIssue> read_connections_file(const std::string& text) = 0;

  [[nodiscard]] virtual ReadOutcome<BoardDefinition> read_board_file(const std::string& text) = 0;
  [[nodiscard]] virtual std::vector<ReaderIssue> check_board_against_collection(const std::string& text,
                                                                                const CollectionEntry& collection) = 0;
  [[nodiscard]] virtual ReadOutcome<DashboardDefinition> read_dashboard_file(const std::string& text) = 0;
  // Reads the readable sources' columns and checks each widget; issues at their own paths.
  [[nodiscard]] virtual FileResult<std::vector<ReaderIssue>> check_dashboard_sources(
      const SpaceAccess& access, const std::string& text, const std::vector<DashboardSource>& readable) = 0;
  [[nodiscard]] virtual ReadOutcome<CollectionDefinition> read_collection_file(const std::string& text) = 0;
  // The sentences of the changes against the applied version that a space admin must confirm.
  [[nodiscard]] virtual FileResult<std::vector<std::string>> changes_needing_confirmation(
      const SpaceAccess& access, const CollectionEntry& applied, const std::string& text) = 0;
  [[nodiscard]] virtual FileResult<std::vector<CollectionEntry>> list_collections(const SpaceAccess& access) = 0;
  // The file a space file reference names (an id, else a slash path from the root folder).
  [[nodiscard]] virtual FileResult<std::optional<store::FileRecord>> resolve_file_reference(
      const SpaceAccess& access, const std::string& reference) = 0;

  // For each path of the YAML document, its line and column.
  [[nodiscard]] virtual std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> yaml_positions(
      const std::string& text) = 0;

  // The manifest's top-level id, or the TOML reader's refusal.
  [[nodiscard]] virtual Result<std::optional<std::string>, ManifestReadError> read_app_manifest(const std::string& text) = 0;
  // The manifest's own checks (fields, processes, tools, pages, open, secrets).
  [[nodiscard]] virtual std::vector<ReaderIssue> load_app_manifest(const std::string& text) = 0;
  [[nodiscard]] virtual FileResult<std::vector<AppSnapshotRefusal>> snapshot_space_app(const SpaceAccess& access,
                                                                                       const std::string& manifest_path,
                                                                                       const std::string& app_id,
                                                                                       const std::string& text) = 0;
};

// No format reader is installed: every check answers one "not_available" warning.
[[nodiscard]] std::shared_ptr<ConfigReaders> no_config_readers();

}  // namespace ruk::files
