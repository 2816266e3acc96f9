// Configuration-file checks: telling the kind, drafts and saved files, the size limit, the space
// checks of boards, the app manifest branch and the hints and help references of problems.
#include <gtest/gtest.h>

#include "file_fixture.hpp"
#include "ruk/core/files/checks/check_config.hpp"
#include "ruk/core/files/checks/problem_hints.hpp"

namespace ruk::files::testing {
namespace {

// Readers that answer what the test set: a manifest's id is read from an `id = "..."` line, and a
// line "broken" is a TOML error at its offset.
class FakeReaders final : public ConfigReaders {
 public:
  std::vector<CollectionEntry> collections;
  std::vector<ReaderIssue> flow_issues;
  std::vector<ReaderIssue> read_flow_file(const std::string&) override { return flow_issues; }
  FileResult<FlowCheckReport> check_flow_file(const SpaceAccess&, const Caller&, const std::string&) override {
    return FlowCheckReport{flow_issues, {}};
  }
  std::vector<std::string> flow_step_kinds(const std::string&) override { return {"code", "post", "agent", "ask"}; }
  FileResult<std::vector<std::string>> flow_path_changes(const store::FileRecord&,
                                                         const store::FileVersionRecord&) override {
    return std::vector<std::string>{"'Pay' now runs after 'Check' instead of 'Approve'."};
  }
  std::vector<ReaderIssue> read_connections_file(const std::string&) override { return {}; }
  ReadOutcome<BoardDefinition> read_board_file(const std::string& text) override {
    return BoardDefinition{text.substr(text.find(':') + 2)};
  }
  std::vector<ReaderIssue> check_board_against_collection(const std::string&, const CollectionEntry&) override {
    return {ReaderIssue{std::nullopt, std::nullopt, "group_by", "group_by_invalid", "group_by names no indexed field"}};
  }
  ReadOutcome<DashboardDefinition> read_dashboard_file(const std::string&) override { return DashboardDefinition{}; }
  FileResult<std::vector<ReaderIssue>> check_dashboard_sources(const SpaceAccess&, const std::string&,
                                                               const std::vector<DashboardSource>&) override {
    return std::vector<ReaderIssue>{{1, 1, "title", "missing_key", "missing field `title`"}};
  }
  ReadOutcome<CollectionDefinition> read_collection_file(const std::string&) override { return CollectionDefinition{}; }
  FileResult<std::vector<std::string>> changes_needing_confirmation(const SpaceAccess&, const CollectionEntry&,
                                                                    const std::string&) override {
    return std::vector<std::string>{};
  }
  FileResult<std::vector<CollectionEntry>> list_collections(const SpaceAccess&) override { return collections; }
  FileResult<std::optional<store::FileRecord>> resolve_file_reference(const SpaceAccess&, const std::string&) override {
    return std::optional<store::FileRecord>();
  }
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> yaml_positions(const std::string&) override {
    return {{"collection", {2, 13}}};
  }
  Result<std::optional<std::string>, ManifestReadError> read_app_manifest(const std::string& text) override {
    if (auto at = text.find("broken"); at != std::string::npos) return fail(ManifestReadError{" expected `=` \n", at});
    const auto id = text.find("id = \"");
    if (id == std::string::npos) return std::optional<std::string>();
    const auto start = id + 6;
    return std::optional<std::string>(text.substr(start, text.find('"', start) - start));
  }
  std::vector<ReaderIssue> load_app_manifest(const std::string&) override { return {}; }
  FileResult<std::vector<AppSnapshotRefusal>> snapshot_space_app(const SpaceAccess&, const std::string&,
                                                                 const std::string&, const std::string&) override {
    return std::vector<AppSnapshotRefusal>{{"file_scanning", "is still being scanned for malware, so it can't be checked yet",
                                            "crm/data.csv"}};
  }
};

class Checks : public FileFixture {
 protected:
  Checks() { service().settings.collections_enabled = true; }
  FileResult<FileCheck> check(CheckFile request) {
    return check_config_file(ConfigChecks{service_, readers_}, caller_, std::string(kOrg), std::string(kSpace), request);
  }
  FileResult<FileCheck> draft(std::string text, std::optional<std::string> path, std::optional<FileKind> kind = std::nullopt) {
    return check(CheckFile{std::nullopt, std::nullopt, std::move(text), std::move(path), kind});
  }
  std::shared_ptr<FakeReaders> readers_ = std::make_shared<FakeReaders>();
};

TEST(ConfigKinds, PathsAndDrafts) {
  const std::vector<std::pair<std::string, std::optional<FileKind>>> cases = {
      {"/connections.ruk.yaml", FileKind::kConnections},
      {"docs/connections.ruk.yaml", std::nullopt},
      {"Finance/intake.RUK-FLOW.YAML", FileKind::kWorkflow},
      {"old.ruk-workflow.yaml", FileKind::kWorkflow},
      {"crm/crm.ruk-app.toml", FileKind::kAppManifest},
      {".ruk-app.toml", std::nullopt},
      {"apps/.hidden/x.ruk-app.toml", std::nullopt},
      {"sales.ruk-dashboard.yaml", FileKind::kDashboard},
      {"tasks.ruk-collection.yaml", FileKind::kCollection},
      {"work.ruk-board.yaml", FileKind::kBoard},
      {"report.csv", std::nullopt},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(config_kind_for_path(path), kind) << path;
  EXPECT_EQ(config_kind_for_draft(std::string("apps/.hidden/x.ruk-app.toml"), "frontend = \"index.html\"\n"),
            FileKind::kAppManifest);
  EXPECT_EQ(config_kind_for_draft(std::string("tools/x.toml"), "[[opens]]\nname = 1\n"), FileKind::kAppManifest);
  EXPECT_FALSE(config_kind_for_draft(std::string("notes.toml"), "[table]\nfrontend = 1\n"));
  EXPECT_TRUE(is_checkable_file_name("Settings.TOML"));
  EXPECT_FALSE(is_checkable_file_name("report.csv"));
}

TEST_F(Checks, DraftsAndSavedFilesAreTellingTheirKind) {
  EXPECT_EQ(draft("x", std::string("notes.toml")).error().message, "a draft needs `kind`, or a `path` Ruk checks");
  auto both = check(CheckFile{std::string("f"), std::nullopt, std::string("x"), std::nullopt, std::nullopt});
  EXPECT_EQ(both.error().message, "give either `file_id` or `content`");
  EXPECT_EQ(both.error().field, "file_id");

  auto csv = upload("report.csv", {"a,b\n"});
  ASSERT_TRUE(csv);
  auto refused = check(CheckFile{csv->id, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(refused.error().code, "not_checkable");
  EXPECT_EQ(refused.error().message, "Ruk has no check for report.csv; name a kind to check it as one");
  EXPECT_EQ(check(CheckFile{csv->id, std::nullopt, std::nullopt, std::nullopt, FileKind::kDashboard}).error().code,
            "file_scanning");
  mark_clean(csv->id, 1);
  auto as_dashboard = check(CheckFile{csv->id, std::nullopt, std::nullopt, std::nullopt, FileKind::kDashboard});
  ASSERT_TRUE(as_dashboard);
  EXPECT_EQ(as_dashboard->version_id, files().get_file_version(std::string(kOrg), csv->id, 1).value()->id);
  EXPECT_EQ(check(CheckFile{csv->id, std::string("nope"), std::nullopt, std::nullopt, FileKind::kDashboard}).error().message,
            "version not found");

  guard_->reach_through("c1", false, /*covers=*/true);
  EXPECT_EQ(draft("x", std::nullopt, FileKind::kConnections).error().message, "space not found");
  EXPECT_TRUE(check(CheckFile{csv->id, std::nullopt, std::nullopt, std::nullopt, FileKind::kDashboard}));
}

TEST_F(Checks, OnlyTheFirstQuarterMebibyteIsRead) {
  auto over = draft(std::string(kMaxConfigBytes + 1, 'x'), std::nullopt, FileKind::kConnections);
  ASSERT_TRUE(over);
  ASSERT_EQ(over->problems.size(), 1u);
  EXPECT_EQ(over->problems[0].code, "file_too_large");
  EXPECT_EQ(over->problems[0].message, "the file is larger than 262144 bytes");
  EXPECT_FALSE(over->valid);
  auto at_limit = draft(std::string(kMaxConfigBytes, 'x'), std::nullopt, FileKind::kConnections);
  EXPECT_TRUE(at_limit->problems.empty());
  EXPECT_TRUE(at_limit->valid);

  readers_->flow_issues = {{3, 1, "on.webhook", "not_available", "webhooks are not available here"}};
  auto warning_only = draft("ruk: flow/v1", std::string("a.ruk-flow.yaml"));
  EXPECT_TRUE(warning_only->valid);
  EXPECT_EQ(warning_only->problems[0].severity, Severity::kWarning);
  EXPECT_EQ(warning_only->problems[0].reference->section, "trigger-webhook");
}

TEST_F(Checks, BoardsAreCheckedAgainstTheSpaceCollections) {
  auto tasks = draft("collection: tasks", std::nullopt, FileKind::kBoard);
  ASSERT_TRUE(tasks);
  EXPECT_EQ(tasks->problems.size(), 1u);  // the board check itself, no collection problem
  EXPECT_EQ(tasks->problems[0].code, "group_by_invalid");

  auto unknown = draft("collection: leads", std::nullopt, FileKind::kBoard);
  ASSERT_EQ(unknown->problems.size(), 1u);
  EXPECT_EQ(unknown->problems[0].code, "collection_missing");
  EXPECT_EQ(unknown->problems[0].message, "no collection `leads` in this space");
  EXPECT_EQ(unknown->problems[0].line, 2u);
  EXPECT_EQ(unknown->problems[0].column, 13u);

  readers_->collections = {CollectionEntry{"leads", "f1", false, true, true}};
  auto detached = draft("collection: leads", std::nullopt, FileKind::kBoard);
  ASSERT_EQ(detached->problems.size(), 2u);
  EXPECT_EQ(detached->problems[0].code, "collection_detached");
  EXPECT_EQ(detached->problems[0].severity, Severity::kWarning);
}

TEST_F(Checks, AppManifestsAreNamedAndReadFirst) {
  auto unnamed = draft("id = \"crm\"\n", std::nullopt, FileKind::kAppManifest);
  ASSERT_TRUE(unnamed);
  ASSERT_EQ(unnamed->problems.size(), 1u);
  EXPECT_EQ(unnamed->problems[0].code, "file_scanning");
  EXPECT_EQ(unnamed->problems[0].message, "crm/data.csv: is still being scanned for malware, so it can't be checked yet");
  EXPECT_EQ(suggested_manifest_path(std::nullopt, std::string("crm")), "crm.ruk-app.toml");

  auto notes = draft("title = 1\n", std::string("tools/notes.toml"), FileKind::kAppManifest);
  EXPECT_EQ(notes->problems[0].code, "not_an_app_manifest");
  EXPECT_EQ(notes->problems[0].message,
            "/tools/notes.toml looks like an app manifest, but only a *.ruk-app.toml file is one, so it isn't an app");
  EXPECT_EQ(notes->problems[0].hint, "Rename it to tools/notes.ruk-app.toml to make it an app.");

  auto hidden = draft("frontend = 1\n", std::string("apps/.hidden/x.ruk-app.toml"));
  EXPECT_EQ(hidden->problems[0].hint, "Move it out of hidden folders and name it <id>.ruk-app.toml to make it an app.");
  ASSERT_EQ(hidden->problems.size(), 1u);

  auto capitals = draft("id = \"CRM\"\n", std::string("crm/crm.ruk-app.toml"));
  EXPECT_EQ(capitals->problems.back().message,
            "id must be 1-63 lowercase letters, digits or hyphens, starting with a letter or digit");

  auto broken = draft("name = 1\nbroken", std::string("crm/x.toml"), FileKind::kAppManifest);
  ASSERT_EQ(broken->problems.size(), 2u);
  EXPECT_EQ(broken->problems[1].code, "toml_syntax");
  EXPECT_EQ(broken->problems[1].message, "expected `=`");
  EXPECT_EQ(broken->problems[1].line, 2u);
  EXPECT_EQ(broken->problems[1].column, 1u);
  EXPECT_EQ(broken->problems[1].hint, "Fix the TOML syntax first: nothing else is checked until the file parses.");
}

TEST(ProblemHints, SectionsAndHintsFollowThePlace) {
  auto annotated = [](FileKind kind, std::string path, std::string code) {
    std::vector<FileProblem> problems(1);
    problems[0].path = std::move(path);
    problems[0].code = std::move(code);
    annotate_problems(kind, {"code", "post", "agent", "ask"}, problems);
    return problems[0];
  };
  auto ask = annotated(FileKind::kWorkflow, "steps[3].ask.to", "odd");
  EXPECT_EQ(ask.reference->section, "step-ask");
  EXPECT_EQ(ask.hint, "See a `ask` step in the flow file reference.");
  EXPECT_EQ(annotated(FileKind::kWorkflow, "on.schedule.cron", "odd").reference->section, "trigger-schedule");
  auto on = annotated(FileKind::kWorkflow, "on", "odd");
  EXPECT_EQ(on.reference->section, "top-level-fields");
  EXPECT_EQ(on.hint, "See `on` in the flow file reference.");
  EXPECT_EQ(annotated(FileKind::kWorkflow, "steps[x].code", "odd").reference->section, "top-level-fields");
  EXPECT_EQ(annotated(FileKind::kWorkflow, "steps[9].code", "odd").reference->section, "common-step-fields");
  auto dashboard = annotated(FileKind::kDashboard, "title", "missing_key");
  EXPECT_EQ(dashboard.hint, "The dashboard file reference lists the required fields.");
  EXPECT_EQ(dashboard.reference, (HelpReference{"dashboard-file-reference", std::nullopt}));
  EXPECT_EQ(annotated(FileKind::kBoard, "x", "unsupported_version").hint, "The file starts with `ruk: board/v1`.");

  std::vector<FileProblem> untouched(1);
  untouched[0].code = "identity_cannot_reach";
  untouched[0].hint = "kept";
  annotate_problems(FileKind::kWorkflow, {}, untouched);
  EXPECT_EQ(untouched[0].hint, "kept");
  EXPECT_FALSE(untouched[0].reference);
}

}  // namespace
}  // namespace ruk::files::testing
