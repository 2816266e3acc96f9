// Name rules, name keys, numbered names and the conversions between records, listing rows and views.
#include <gtest/gtest.h>

#include "ruk/core/files/change_events.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {
namespace {

// Each name is refused for the first rule it breaks, after the trim.
TEST(EntryNames, ValidationFollowsTheRulesInOrder) {
  struct Case {
    std::string name;
    std::optional<std::string> reason;  // none: accepted as `trimmed`
    std::string trimmed;
  };
  const std::string long_three_byte = [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += "\xE2\x82\xAC";  // €
    return s;
  }();
  const std::vector<Case> cases = {
      {"  report.pdf ", std::nullopt, "report.pdf"},
      {" \t ", "required", ""},
      {long_three_byte, std::nullopt, long_three_byte},
      {std::string(256, 'a'), "too_long", ""},
      {" .. ", "name_reserved", ""},
      {".", "name_reserved", ""},
      {"...", std::nullopt, "..."},
      {"a/b", "name_has_slash", ""},
      {"a\\b", "name_has_slash", ""},
      {"a\x01/b", "name_has_slash", ""},
      {"a\xC2\x85" "b", "control_characters", ""},
      {"\xC2\x85" "ab\xC2\x85", std::nullopt, "ab"},
      {"a\x7F", "control_characters", ""},
  };
  for (const auto& c : cases) {
    auto result = validate_entry_name(c.name);
    if (c.reason) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().status, 422);
      EXPECT_EQ(result.error().code, "invalid_name");
      EXPECT_EQ(result.error().field, "name");
      EXPECT_EQ(result.error().reason, c.reason) << c.name;
    } else {
      ASSERT_TRUE(result) << c.name;
      EXPECT_EQ(*result, c.trimmed);
    }
  }
  EXPECT_EQ(validate_entry_name(std::string(256, 'a')).error().details->at("max").to_number<std::int64_t>(), 255);
}

TEST(EntryNames, KeysFoldCaseAndComposition) {
  EXPECT_EQ(name_key_of("README.md"), name_key_of("readme.MD"));
  EXPECT_EQ(name_key_of("caf\x65\xCC\x81"), name_key_of("caf\xC3\xA9"));
  EXPECT_EQ(name_key_of("A\xCC\x88PFEL"), name_key_of("\xC3\xA4pfel"));
}

TEST(EntryNames, NumberedNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report (2).pdf"}, {"archive.tar.gz", "archive.tar (2).gz"}, {".env", ".env (2)"},
      {"notes", "notes (2)"},           {"photo.", "photo (2)."},                 {"a.b.c", "a.b (2).c"},
  };
  for (const auto& [name, numbered] : cases) EXPECT_EQ(numbered_name(name, "2"), numbered);
  EXPECT_EQ(first_free_numbered_name("a.txt", {name_key_of("a (2).txt"), name_key_of("A (3).TXT")}), "a (4).txt");
  std::set<std::string> all;
  for (int n = 2; n <= 100; ++n) all.insert(name_key_of(numbered_name("a.txt", std::to_string(n))));
  EXPECT_FALSE(first_free_numbered_name("a.txt", all).has_value());
}

TEST(EntryViews, RowsAndEntries) {
  store::FolderRecord folder;
  folder.organisation_id = "o";
  folder.workspace_id = "w";
  folder.id = "d";
  folder.parent_id = "root";
  folder.name = "Docs";
  const auto folder_row = listing_row_for_folder(folder);
  EXPECT_EQ(folder_row.kind, store::EntryKind::kFolder);
  EXPECT_EQ(folder_row.name_key, "docs");
  EXPECT_FALSE(folder_row.size_bytes || folder_row.scan_status || folder_row.current_version ||
               folder_row.content_type || folder_row.updated_by || folder_row.has_served_version);
  EXPECT_FALSE(entry_from_listing_row(folder_row).available.has_value());

  store::FileRecord file;
  file.id = "f";
  file.name = "A.txt";
  file.size_bytes = 7;
  const auto entry = entry_from_listing_row(listing_row_for_file(file, false));
  EXPECT_EQ(entry.available, false);
  EXPECT_EQ(entry.size_bytes, 7u);
}

TEST(EntryViews, KeysetPagesCutAtTheLimit) {
  std::vector<store::EntryRow> rows(3);
  for (int i = 0; i < 3; ++i) {
    rows[i].id = "e" + std::to_string(i);
    rows[i].name_key = "n" + std::to_string(i);
    rows[i].kind = store::EntryKind::kFile;
  }
  auto exact = std::vector<store::EntryRow>(rows.begin(), rows.begin() + 2);
  EXPECT_FALSE(finish_keyset_page(exact, 2).has_value());
  auto more = rows;
  auto key = finish_keyset_page(more, 2);
  ASSERT_TRUE(key);
  EXPECT_EQ(more.size(), 2u);
  EXPECT_EQ(*key, R"({"kind":1,"name_key":"n1","id":"e1"})");
  EXPECT_EQ(parse_entry_position(*key), (EntryPosition{"n1", "e1", store::EntryKind::kFile}));
  EXPECT_EQ(parse_entry_position(R"([0,"k","i"])"), (EntryPosition{"k", "i", store::EntryKind::kFolder}));
  for (const char* bad : {R"({"kind":2,"name_key":"k","id":"i"})", R"({"kind":0,"name_key":"k"})", "o:1",
                          R"({"kind":0,"name_key":"k","id":"i","x":1})", R"([0,"k"])"})
    EXPECT_FALSE(parse_entry_position(bad).has_value()) << bad;
}

// Capabilities follow the two content kinds, and a folder of another source turns them all off.
TEST(EntryViews, CapabilitiesFollowRightsAndSources) {
  store::FolderRecord own;
  own.source = "ruk";
  store::FolderRecord other = own;
  other.source = "imported";
  const std::vector<store::FolderRecord> own_chain{own};
  const std::vector<store::FolderRecord> mixed_chain{own, other};
  const auto reader = folder_capabilities(ContentRights{true, false}, own_chain);
  EXPECT_EQ(reader, (EntryCapabilities{false, false, false, false, true, false, true}));
  EXPECT_EQ(folder_capabilities(ContentRights{true, true}, mixed_chain), EntryCapabilities{});

  store::FolderRecord mount = own;
  mount.source = "connector";
  const std::vector<store::FolderRecord> mount_chain{mount};
  EXPECT_EQ(space_folder_view(mount, "Team", mount_chain, ContentRights{true, false}).capabilities, EntryCapabilities{});
  EXPECT_EQ(space_folder_view(mount, "Team", mount_chain, ContentRights{true, true}).capabilities,
            (EntryCapabilities{true, true, true, false, false, false, false}));

  const auto path = folder_breadcrumbs("Team", {});
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0], (PathSegment{"root", "Team"}));
}

TEST(EntryViews, DriveIdsAndCursors) {
  EXPECT_EQ(drive_entry_id("m1", "\xFB\xFF"), "ext.m1.-_8");
  EXPECT_EQ(decode_drive_cursor(std::string(encode_drive_cursor("page token"))).value(), "page token");
  EXPECT_FALSE(decode_drive_cursor(std::nullopt).value().has_value());
  EXPECT_FALSE(decode_drive_cursor(std::string()).value().has_value());
  EXPECT_EQ(decode_drive_cursor(std::string(encode_drive_cursor("\xFF\xFE"))).error().message, "invalid cursor");
  EXPECT_EQ(decode_drive_cursor(std::string("*not base64*")).error().status, 422);

  const auto conflict = version_conflict_error("v9");
  EXPECT_EQ(conflict.status, 412);
  EXPECT_EQ(conflict.code, "version_conflict");
  EXPECT_EQ(conflict.details->at("current_version_id").as_string(), "v9");
}

// A member's own writes announce nothing to other spaces; a write through a connection announces
// it to both, the reaching space second.
TEST(ChangeEvents, OnlyWritesThroughAConnectionAreAnnounced) {
  SpaceAccess member;
  member.space.organisation_id = "o";
  member.space.id = "target";
  member.own_rights = ContentRights{true, true};
  member.reached_items = std::vector<std::string>{"origin"};
  EXPECT_TRUE(file_change_events(member, "f", store::EntryKind::kFile, "created", 1).empty());
  EXPECT_FALSE(connection_write_record(member, "f", store::EntryKind::kFile, Instant()).has_value());

  SpaceAccess through = member;
  through.own_rights = ContentRights{};
  const auto events = file_change_events(through, "f", store::EntryKind::kFile, "created", 1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].subject, "ruk.events.v1.workspace_connection.file_written");
  auto record = connection_write_record(through, "f", store::EntryKind::kFile, Instant());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->origin_workspace_id, "origin");
  EXPECT_EQ(record->workspace_id, "target");
}

}  // namespace
}  // namespace ruk::files
