#include "ruk/core/files/checks/config_readers.hpp"

namespace ruk::files {

namespace {

std::vector<ReaderIssue> not_available(std::string_view what) {
  return {ReaderIssue{std::nullopt, std::nullopt, "", "not_available",
                      "checking " + std::string(what) + " is not available in this build"}};
}

class NoConfigReaders final : public ConfigReaders {
 public:
  std::vector<ReaderIssue> read_flow_file(const std::string&) override { return not_available("flow files"); }
  FileResult<FlowCheckReport> check_flow_file(const SpaceAccess&, const Caller&, const std::string&) override {
    return FlowCheckReport{not_available("flow files"), {}};
  }
  std::vector<std::string> flow_step_kinds(const std::string&) override { return {}; }
  FileResult<std::vector<std::string>> flow_path_changes(const store::FileRecord&,
                                                         const store::FileVersionRecord&) override {
    return std::vector<std::string>{};
  }
  std::vector<ReaderIssue> read_connections_file(const std::string&) override {
    return not_available("connections files");
  }
  ReadOutcome<BoardDefinition> read_board_file(const std::string&) override { return fail(not_available("boards")); }
  std::vector<ReaderIssue> check_board_against_collection(const std::string&, const CollectionEntry&) override {
    return {};
  }
  ReadOutcome<DashboardDefinition> read_dashboard_file(const std::string&) override {
    return fail(not_available("dashboards"));
  }
  FileResult<std::vector<ReaderIssue>> check_dashboard_sources(const SpaceAccess&, const std::string&,
                                                               const std::vector<DashboardSource>&) override {
    return std::vector<ReaderIssue>{};
  }
  ReadOutcome<CollectionDefinition> read_collection_file(const std::string&) override {
    return fail(not_available("collections"));
  }
  FileResult<std::vector<std::string>> changes_needing_confirmation(const SpaceAccess&, const CollectionEntry&,
                                                                    const std::string&) override {
    return std::vector<std::string>{};
  }
  FileResult<std::vector<CollectionEntry>> list_collections(const SpaceAccess&) override {
    return std::vector<CollectionEntry>{};
  }
  FileResult<std::optional<store::FileRecord>> resolve_file_reference(const SpaceAccess&, const std::string&) override {
    return std::optional<store::FileRecord>();
  }
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> yaml_positions(const std::string&) override {
    return {};
  }
  Result<std::optional<std::string>, ManifestReadError> read_app_manifest(const std::string&) override {
    return std::optional<std::string>();
  }
  std::vector<ReaderIssue> load_app_manifest(const std::string&) override { return not_available("app manifests"); }
  FileResult<std::vector<AppSnapshotRefusal>> snapshot_space_app(const SpaceAccess&, const std::string&,
                                                                 const std::string&, const std::string&) override {
    return std::vector<AppSnapshotRefusal>{};
  }
};

}  // namespace

std::shared_ptr<ConfigReaders> no_config_readers() { return std::make_shared<NoConfigReaders>(); }

}  // namespace ruk::files
