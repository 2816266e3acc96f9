// Listings and writes of folders on a connected drive, against a drive held in memory.
#include <gtest/gtest.h>

#include "file_fixture.hpp"
#include "ruk/core/files/folders.hpp"
#include "ruk/core/files/listings.hpp"
#include "ruk/core/files/name_claims.hpp"
#include "ruk/core/files/versions.hpp"

namespace ruk::files::testing {
namespace {

// One mount "m1" of the provider "google" at the space folder "mount", its items in memory.
class FakeDrive final : public DriveConnectors {
 public:
  Mount mount{std::string(kOrg), "m1", std::string(kSpace), "mount", "google", std::nullopt, MountAccess::kConnected};
  store::FolderRecord mount_folder;
  std::map<std::string, DriveItem> items;  // by entry id
  std::vector<std::string> calls;
  bool can_write = true;
  std::optional<ContentAccess> checked_for;
  std::size_t page_size = 100;

  FakeDrive() {
    mount_folder.organisation_id = std::string(kOrg);
    mount_folder.workspace_id = std::string(kSpace);
    mount_folder.id = "mount";
    mount_folder.parent_id = "root";
    mount_folder.name = "Drive";
    mount_folder.source = "connector";
    add("root-item", "Drive", DriveItemKind::kFolder, "");
    items["mount"] = items.at(drive_entry_id("m1", "root-item"));
  }
  DriveItem& add(const std::string& provider_id, const std::string& name, DriveItemKind kind,
                 const std::string& parent_entry) {
    DriveItem item;
    item.provider_id = provider_id;
    item.entry_id = drive_entry_id("m1", provider_id);
    item.parent_address = parent_entry;
    item.name = name;
    item.kind = kind;
    item.version_marker = provider_id + "-v1";
    item.path = {{"root", "Team"}, {"mount", "Drive"}};
    return items[item.entry_id] = item;
  }

  FileResult<std::optional<Mount>> drive_mount_of(const std::string&, const std::string&, const std::string& id) override {
    if (id == "mount" || items.contains(id)) return std::optional<Mount>(mount);
    if (id.starts_with("ext.")) return fail(FileError::not_found("file"));
    return std::optional<Mount>();
  }
  FileResult<MountContext> check_mount_access(const Mount& m, const Caller&, ContentAccess kind) override {
    checked_for = kind;
    calls.push_back("access");
    return MountContext{m, {mount_folder}, "Team", ContentRights{true, true}};
  }
  FileResult<DriveItem> lookup_drive_item(const MountContext&, const std::string& id) override {
    auto found = items.find(id);
    if (found == items.end()) return fail(FileError::not_found("file"));
    return found->second;
  }
  bool is_mount_root(const MountContext&, const DriveItem& item) override { return item.provider_id == "root-item"; }
  DriveResult<DrivePage> list_drive_children(const MountContext&, const DriveItem& folder,
                                             const std::optional<std::string>& token) override {
    calls.push_back("list");
    std::vector<DriveItem> children;
    for (const auto& [id, item] : items)
      if (item.parent_address == folder.entry_id && id.starts_with("ext.")) children.push_back(item);
    const std::size_t start = token ? std::stoul(*token) : 0;
    DrivePage page;
    for (std::size_t i = start; i < children.size() && i < start + page_size; ++i) page.items.push_back(children[i]);
    if (start + page_size < children.size()) page.next_token = std::to_string(start + page_size);
    return page;
  }
  DriveCapabilities drive_item_capabilities(const MountContext&, const DriveItem&) override {
    return DriveCapabilities{can_write, true, true, true, true, true, true};
  }
  DriveResult<std::optional<DriveItem>> find_drive_entry(const MountContext&, const DriveItem& folder,
                                                         const std::string& name) override {
    for (const auto& [id, item] : items)
      if (item.parent_address == folder.entry_id && item.name == name) return std::optional<DriveItem>(item);
    return std::optional<DriveItem>();
  }
  DriveResult<DriveItem> create_drive_folder(const MountContext&, const DriveItem& parent, const std::string& name) override {
    calls.push_back("create_folder " + name);
    return add("new-" + name, name, DriveItemKind::kFolder, parent.entry_id);
  }
  DriveResult<DriveItem> upload_drive_file(const MountContext&, const DriveItem& folder, const std::string& name,
                                           blob::ByteStream& body, std::uint64_t) override {
    calls.push_back("upload " + name + " " + blob::read_blob_prefix(body, 100).value());
    return add("new-" + name, name, DriveItemKind::kFile, folder.entry_id);
  }
  DriveResult<DriveItem> upload_drive_content(const MountContext&, const DriveItem& file, blob::ByteStream& body,
                                              std::uint64_t) override {
    calls.push_back("content " + file.name + " " + blob::read_blob_prefix(body, 100).value());
    auto& item = items.at(file.entry_id);
    item.version_marker += "+";
    return item;
  }
  FileResult<void> record_drive_write(const MountContext&, const DriveItem&) override {
    calls.push_back("bookkeeping");
    return {};
  }
  File drive_file_view(const MountContext&, const DriveItem& item) override {
    File view;
    view.id = item.entry_id;
    view.name = item.name;
    view.source = "connector";
    view.current_version_id = item.version_marker;
    return view;
  }
  FileResult<File> resolve_drive_file(const Caller&, const std::string&, const std::string&, const std::string& id,
                                      bool) override {
    auto found = items.find(id);
    if (found == items.end()) return fail(FileError::not_found("file"));
    return drive_file_view(MountContext{}, found->second);
  }
  FileResult<std::vector<Mount>> list_mounts(const std::string&) override { return std::vector<Mount>{mount}; }
  FileResult<std::vector<CachedDriveEntry>> list_cached_entries(const std::string&, const std::string&) override {
    return std::vector<CachedDriveEntry>{{"m1", "b", "b-v1", store::ScanStatus::kClean, std::nullopt},
                                         {"m1", "c", "c-v1", store::ScanStatus::kClean, std::string("note")}};
  }
};

class Drives : public FileFixture {
 protected:
  Drives() {
    service().drives = drive_;
    const auto row = listing_row_for_folder(drive_->mount_folder);
    EXPECT_TRUE(files().apply_file_change(
        std::vector<store::FileChange>{store::file_change::PutFolder{drive_->mount_folder}, store::file_change::PutEntry{row}},
        {}));
  }
  std::string root_entry() { return drive_entry_id("m1", "root-item"); }
  std::shared_ptr<FakeDrive> drive_ = std::make_shared<FakeDrive>();
};

TEST_F(Drives, ListingsComeFromTheDriveFoldersFirst) {
  drive_->add("b", "b.txt", DriveItemKind::kFile, root_entry());
  drive_->add("a", "Zed", DriveItemKind::kFolder, root_entry());
  drive_->add("c", "B.TXT", DriveItemKind::kFile, root_entry());
  EntryListQuery query;
  query.parent_id = "mount";
  query.sort = EntrySort::kSize;  // plays no part in a drive listing
  auto listed = list_entries(service(), caller_, std::string(kOrg), std::string(kSpace), query);
  ASSERT_TRUE(listed) << listed.error().code;
  ASSERT_EQ(listed->items.size(), 3u);
  EXPECT_EQ(listed->items[0].name, "Zed");
  EXPECT_EQ(listed->items[1].name, "b.txt");  // equal by lower case: the provider's order stays
  EXPECT_EQ(listed->items[1].scan_status, store::ScanStatus::kClean);
  EXPECT_FALSE(listed->items[2].scan_status);  // a cached entry with a note says nothing
  EXPECT_EQ(listed->connector->mount_id, "m1");
  EXPECT_EQ(listed->parent->source, "connector");
  EXPECT_EQ(drive_->checked_for, ContentAccess::kRead);

  query.parent_id = drive_entry_id("m1", "b");
  EXPECT_EQ(list_entries(service(), caller_, std::string(kOrg), std::string(kSpace), query).error().message,
            "folder not found");
  drive_->mount.access = MountAccess::kProviderDisabled;
  query.parent_id = "mount";
  auto disabled = list_entries(service(), caller_, std::string(kOrg), std::string(kSpace), query);
  ASSERT_TRUE(disabled);
  EXPECT_TRUE(disabled->items.empty());
  EXPECT_EQ(disabled->connector->access, MountAccess::kProviderDisabled);

  // The space's own listing marks the mount folder, and hides it from callers without membership.
  auto root = list_entries(service(), caller_, std::string(kOrg), std::string(kSpace), EntryListQuery{});
  ASSERT_TRUE(root);
  ASSERT_EQ(root->items.size(), 1u);
  EXPECT_EQ(root->items[0].connector->provider, "google");
  guard_->reach_through("c1", false, /*covers=*/true);
  EXPECT_TRUE(list_entries(service(), caller_, std::string(kOrg), std::string(kSpace), EntryListQuery{})->items.empty());
}

// Writes reach the provider only after the caller's write access to the mount's space passed.
TEST_F(Drives, WritesGoToTheDriveAfterTheWriteCheck) {
  auto folder = create_folder(service(), caller_, std::string(kOrg), std::string(kSpace), "mount", "Reports");
  ASSERT_TRUE(folder) << folder.error().code;
  EXPECT_EQ(folder->source, "connector");
  EXPECT_EQ(folder->path.back().name, "Reports");
  EXPECT_EQ(drive_->checked_for, ContentAccess::kWrite);
  EXPECT_EQ(drive_->calls.front(), "access");

  drive_->add("a", "a.txt", DriveItemKind::kFile, root_entry());
  drive_->add("a2", "a (2).txt", DriveItemKind::kFile, root_entry());
  drive_->calls.clear();
  auto body = blob::stream_of_chunks({"hello"});
  auto renamed = write_space_file(service(), caller_, std::string(kOrg), std::string(kSpace),
                                  NewFile{"mount", "a.txt", OnConflict::kRename, std::nullopt, 5}, *body);
  ASSERT_TRUE(renamed) << renamed.error().code;
  EXPECT_EQ(renamed->name, "a (3).txt");
  EXPECT_EQ(drive_->calls, (std::vector<std::string>{"access", "list", "bookkeeping", "upload a (3).txt hello",
                                                     "bookkeeping"}));
  auto taken = blob::stream_of_chunks({"x"});
  EXPECT_EQ(write_space_file(service(), caller_, std::string(kOrg), std::string(kSpace),
                             NewFile{"mount", "a.txt", std::nullopt, std::nullopt, 1}, *taken)
                .error()
                .details->at("existing_id")
                .as_string(),
            drive_entry_id("m1", "a"));

  const auto file_id = drive_entry_id("m1", "a");
  auto save = [&](std::optional<std::string> if_match) {
    auto content = blob::stream_of_chunks({"new"});
    return write_file_content(service(), caller_, std::string(kOrg), std::string(kSpace), file_id, if_match, 3,
                              std::nullopt, *content);
  };
  EXPECT_EQ(save(std::nullopt).error().status, 428);
  auto stale = save("old");
  EXPECT_EQ(stale.error().details->at("current_version_id").as_string(), "a-v1");
  EXPECT_TRUE(save("a-v1"));

  drive_->can_write = false;
  auto refused = create_folder(service(), caller_, std::string(kOrg), std::string(kSpace), "mount", "More");
  EXPECT_EQ(refused.error().code, "unsupported_by_source");
  EXPECT_EQ(create_folder(service(), caller_, std::string(kOrg), std::string(kSpace), file_id, "In a file")
                .error()
                .message,
            "folder not found");
}

TEST_F(Drives, EntriesOfTheSpaceDoNotMoveIntoADrive) {
  auto refused = refuse_move_into_drive(service(), std::string(kOrg), std::string(kSpace), std::string("mount"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "google doesn't support moving Ruk entries into a connected drive here");
  EXPECT_EQ(refused.error().details->at("source").as_string(), "google");
  EXPECT_TRUE(refuse_move_into_drive(service(), std::string(kOrg), std::string(kSpace), std::string("root")));
  EXPECT_TRUE(refuse_move_into_drive(service(), std::string(kOrg), std::string(kSpace), std::nullopt));
  EXPECT_EQ(refuse_move_into_drive(service(), std::string(kOrg), std::string(kSpace), std::string("ext.bad")).error().message,
            "folder not found");

  ASSERT_TRUE(upload("report.pdf", {"x"}));
  auto claim = claim_entry_name(service(), std::string(kOrg), std::string(kSpace), "root", "Report.PDF", "other",
                                store::EntryKind::kFile);
  EXPECT_EQ(claim.error().code, "name_taken");
}

}  // namespace
}  // namespace ruk::files::testing
