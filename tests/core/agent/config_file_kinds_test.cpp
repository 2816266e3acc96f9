#include "ruk/core/agent/config_file_kinds.hpp"

#include <gtest/gtest.h>

namespace ruk::agent {
namespace {

std::string_view name_or_none(std::optional<CheckKind> kind) { return kind ? check_kind_name(*kind) : "none"; }

TEST(ConfigFileKinds, KindFromPathAndContent) {
  struct Case {
    std::string_view path;
    std::string_view content;
    std::string_view kind;
  } const cases[] = {
      {"/flows/Daily.RUK-FLOW.YAML", "", "workflow"},
      {"docs/connections.ruk.yaml", "", "none"},  // only at the top of the space
      {"//connections.ruk.yaml", "", "connections"},
      {".hidden/x.ruk-app.toml", "", "none"},
      {"apps/.x/y.ruk-app.toml", "", "none"},
      {"apps/x.ruk-app.toml", "", "app_manifest"},
      {"a/B.Ruk-Board.yaml", "", "board"},
      {"tool.toml", "frontend = \"index.html\"\r\n[server]", "app_manifest"},
      {"tool.toml", "[server]\nfrontend = \"x\"", "none"},
      {"tool.toml", "[server]\nfrontend = \"x\"\n  [[opens]]  ", "app_manifest"},
      {"tool.toml", "\"frontend\" = 1", "app_manifest"},
      {"tool.toml", "'opens' = []", "app_manifest"},
      {"notes.txt", "frontend = 1", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_or_none(detect_check_kind(c.path, c.content)), c.kind) << c.path;
  EXPECT_EQ(toml_top_level_value("a = 1\nkey =  v  \n", "key"), "v");
  EXPECT_TRUE(is_checkable_name("settings.TOML"));
  EXPECT_FALSE(is_checkable_name("notes.txt"));
  EXPECT_EQ(check_kind_help_page(CheckKind::kAppManifest), "app-manifest-reference");
  EXPECT_EQ(require_check_kind(std::nullopt).error().reason, "required");
  EXPECT_EQ(not_checkable_message("notes.txt"), "Ruk has no check for notes.txt; name a kind to check it as one");
}

TEST(DriveExportTypes, ContentTypeAndTextExport) {
  const DriveItemType document{true, "application/vnd.google-apps.document"};
  const DriveItemType drawing{true, "application/vnd.google-apps.drawing"};
  const DriveItemType form{true, "application/vnd.google-apps.form"};
  const DriveItemType upper{true, "application/vnd.google-apps.Document"};
  EXPECT_EQ(drive_item_content_type(document), "application/pdf");
  EXPECT_EQ(drive_text_export_type(document), "text/markdown");
  EXPECT_EQ(drive_item_content_type(drawing), "image/png");
  EXPECT_EQ(drive_text_export_type(drawing), std::nullopt);
  EXPECT_EQ(drive_item_content_type(form), "application/pdf");
  EXPECT_EQ(drive_text_export_type(upper), std::nullopt);
  EXPECT_EQ(drive_item_content_type({false, ""}), "application/octet-stream");
  EXPECT_EQ(drive_item_content_type({false, "text/plain"}), "text/plain");
  EXPECT_EQ(drive_text_export_type({false, "text/plain"}), std::nullopt);
}

}  // namespace
}  // namespace ruk::agent
