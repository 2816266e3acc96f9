// The trash, its purge and the scan results of file versions.
#include <gtest/gtest.h>

#include "file_fixture.hpp"
#include "ruk/core/files/folders.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/purge.hpp"
#include "ruk/core/files/trash.hpp"
#include "ruk/core/files/upload_blob.hpp"
#include "ruk/core/files/versions.hpp"
#include "ruk/core/files/views.hpp"
#include "ruk/core/images/raster.hpp"

namespace ruk::files::testing {
namespace {

class Trash : public FileFixture {
 protected:
  // Trashes an entry as the files API does: marked, its listing row and name claim gone, a trash row.
  void trash_file(const std::string& id) {
    auto f = stored_file(id);
    const auto row = listing_row_for_file(f, f.served_version.has_value());
    (void)files().release_name(store::NameClaim{f.organisation_id, f.workspace_id, f.parent_id, row.name_key, f.id,
                                                store::EntryKind::kFile});
    f.status = store::FileStatus::kTrashed;
    f.trashed_at = clock_->now();
    f.trashed_by = "u1";
    const std::vector<store::FileChange> changes{
        store::file_change::PutFile{f}, store::file_change::DeleteEntry{row},
        store::file_change::PutTrash{trash_record_of(f, service().limits.trash_retention, clock_->now())}};
    ASSERT_TRUE(files().apply_file_change(changes, {}));
  }
  void trash_folder(const std::string& id) {
    auto f = files().get_folder(std::string(kOrg), std::string(kSpace), id).value().value();
    const auto row = listing_row_for_folder(f);
    (void)files().release_name(name_lookup_key(f));
    f.status = store::FileStatus::kTrashed;
    f.trashed_at = clock_->now();
    const std::vector<store::FileChange> changes{
        store::file_change::PutFolder{f}, store::file_change::DeleteEntry{row},
        store::file_change::PutTrash{trash_record_of(f, service().limits.trash_retention, clock_->now())}};
    ASSERT_TRUE(files().apply_file_change(changes, {}));
  }
  FileResult<PurgeCounts> purge(const std::string& id) {
    return purge_trash_item(service(), std::string(kOrg), std::string(kSpace), id, PurgeReason::kManual);
  }
  FileResult<Folder> folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    return create_folder(service(), caller_, std::string(kOrg), std::string(kSpace), parent, name);
  }
};

TEST_F(Trash, RowsCarryThePurgeTime) {
  const Instant at = *parse_rfc3339("2024-03-01T10:00:00Z");
  const auto row = new_trash_record(std::chrono::days(30), "o", "w", "f", store::EntryKind::kFile, "a", "root", "u", at);
  EXPECT_EQ(format_rfc3339(row.purge_after), "2024-03-31T10:00:00Z");
  store::FileRecord old;
  old.status = store::FileStatus::kTrashed;
  const auto legacy = trash_record_of(old, std::chrono::days(30), at);
  EXPECT_EQ(legacy.trashed_at, at);
  EXPECT_EQ(legacy.trashed_by, "");
}

TEST_F(Trash, FindingAndWalkingTheTrash) {
  auto live = upload("live.txt", {"x"});
  ASSERT_TRUE(live);
  EXPECT_EQ(find_trash_item(service(), std::string(kOrg), std::string(kSpace), live->id).error().message,
            "trash item not found");
  std::vector<std::string> trashed;
  for (int i = 0; i < 3; ++i) {
    auto f = upload("t" + std::to_string(i), {"x"});
    ASSERT_TRUE(f);
    clock_->advance(std::chrono::seconds(1));
    trash_file(f->id);
    trashed.insert(trashed.begin(), f->id);
  }
  EXPECT_EQ(list_space_trash_ids(service(), std::string(kOrg), std::string(kSpace)).value(), trashed);
  EXPECT_EQ(request_purge(service(), std::string(kOrg), std::string(kSpace), std::nullopt).error().code,
            "jobs_unavailable");
}

// Every version's blob goes, the counts add up, and the file's records, row and search text with it.
TEST_F(Trash, PurgingAFileRemovesEveryVersion) {
  auto file = upload("a.txt", std::vector<std::string>{std::string(10, 'a')});
  ASSERT_TRUE(file);
  ASSERT_TRUE(upload("a.txt", {std::string(20, 'b')}, std::nullopt, OnConflict::kNewVersion));
  ASSERT_TRUE(upload("a.txt", {std::string(30, 'c')}, std::nullopt, OnConflict::kNewVersion));
  mark_clean(file->id, 1);
  ASSERT_TRUE(files().put_search_text(std::string(kOrg), file->id, file->current_version_id, "text"));
  auto v2 = files().get_file_version(std::string(kOrg), file->id, 2).value().value();
  ASSERT_TRUE(blobs_->delete_blob(v2.object_key));  // already gone: still counted
  trash_file(file->id);

  auto counts = purge(file->id);
  ASSERT_TRUE(counts) << counts.error().code;
  EXPECT_EQ(*counts, (PurgeCounts{1, 0, 60}));
  EXPECT_FALSE(files().get_file(std::string(kOrg), std::string(kSpace), file->id).value());
  EXPECT_TRUE(files().list_file_versions(std::string(kOrg), file->id, std::nullopt, 10).value().empty());
  EXPECT_TRUE(files().list_trash(std::string(kOrg), std::string(kSpace), std::nullopt, 10).value().empty());
  EXPECT_TRUE(files().list_pending_scans().value().empty());
  EXPECT_EQ(blobs_->delete_blob_prefix("orgs/").value(), 0u);
  EXPECT_EQ(event_subjects().back(), "ruk.events.v1.file.purged");
  EXPECT_EQ(*purge(file->id), PurgeCounts{});  // already gone: nothing to do, no error
}

TEST_F(Trash, PurgingAFolderGoesDepthFirstAndFreesNames) {
  auto top = folder("Top");
  ASSERT_TRUE(top);
  auto sub = folder("Sub", top->id);
  ASSERT_TRUE(sub);
  ASSERT_TRUE(upload("one.txt", {"1"}, sub->id));
  ASSERT_TRUE(upload("two.txt", {"22"}, sub->id));
  trash_folder(top->id);
  auto counts = purge(top->id);
  ASSERT_TRUE(counts) << counts.error().code;
  EXPECT_EQ(*counts, (PurgeCounts{2, 2, 3}));
  auto subjects = event_subjects();
  subjects.erase(subjects.begin(), subjects.end() - 4);
  EXPECT_EQ(subjects, (std::vector<std::string>{"ruk.events.v1.file.purged", "ruk.events.v1.file.purged",
                                                "ruk.events.v1.folder.purged", "ruk.events.v1.folder.purged"}));
  // The inner names were released with their entries; the new entries may take them.
  auto again = folder("Top");
  ASSERT_TRUE(again);
  EXPECT_TRUE(folder("Sub", again->id));
}

TEST_F(Trash, APurgeJobEmptiesTheTrashPageByPage) {
  for (int i = 0; i < 3; ++i) {
    auto f = upload("f" + std::to_string(i), {"x"});
    ASSERT_TRUE(f);
    trash_file(f->id);
  }
  auto purging = trash_purging(service_);
  auto page = purging->list_trash(std::string(kOrg), std::string(kSpace), std::nullopt, 2).value();
  ASSERT_EQ(page.entry_ids.size(), 2u);
  ASSERT_TRUE(page.next_after);
  for (const auto& id : page.entry_ids) ASSERT_TRUE(purging->purge_trash_entry(std::string(kOrg), std::string(kSpace), id));
  auto rest = purging->list_trash(std::string(kOrg), std::string(kSpace), page.next_after, 2).value();
  EXPECT_EQ(rest.entry_ids.size(), 1u);
  EXPECT_FALSE(rest.next_after);
}

class Scans : public FileFixture {};

// A small PNG whose header records its size.
std::string png_of(std::uint32_t width, std::uint32_t height) {
  images::Raster r{width, height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 200)};
  return images::encode_png(r).value();
}

TEST_F(Scans, CleanResultsServeTheVersionAndRecordImageSizes) {
  auto image = upload("chart.png", {png_of(40, 20)});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->content_type, "image/png");
  mark_clean(image->id, 1);
  const auto version = files().get_file_version(std::string(kOrg), image->id, 1).value().value();
  EXPECT_EQ(version.scan_status, store::ScanStatus::kClean);
  EXPECT_EQ(version.engine_version, "local (not scanned)");
  EXPECT_EQ(version.dimensions, (store::ImageDimensions{40, 20}));
  EXPECT_TRUE(files().list_pending_scans().value().empty());
  const auto row = files().list_children(std::string(kOrg), std::string(kSpace), "root", std::nullopt, 1).value().at(0);
  EXPECT_EQ(row.has_served_version, true);
  EXPECT_EQ(row.scan_status, store::ScanStatus::kClean);

  const auto subjects_before = event_subjects().size();
  mark_clean(image->id, 1);  // a second result for the same version does nothing
  EXPECT_EQ(event_subjects().size(), subjects_before);

  auto text = upload("a.txt", {"words"});
  mark_clean(text->id, 1);
  EXPECT_FALSE(files().get_file_version(std::string(kOrg), text->id, 1).value()->dimensions);
}

TEST_F(Scans, AnOlderCleanVersionOnlyMakesTheRowAvailable) {
  auto file = upload("a.txt", {"one"});
  ASSERT_TRUE(upload("a.txt", {"two"}, std::nullopt, OnConflict::kNewVersion));
  const auto before = stored_file(file->id);
  mark_clean(file->id, 1);
  const auto after = stored_file(file->id);
  EXPECT_EQ(after.revision, before.revision);
  EXPECT_EQ(after.scan_status, store::ScanStatus::kScanning);
  EXPECT_EQ(after.served_version, 1);
  const auto row = files().list_children(std::string(kOrg), std::string(kSpace), "root", std::nullopt, 1).value().at(0);
  EXPECT_EQ(row.has_served_version, true);
}

TEST_F(Scans, InfectedContentMovesToQuarantineOnce) {
  auto file = upload("bad.exe", {"MZ evil"});
  ASSERT_TRUE(file);
  const auto key = files().get_file_version(std::string(kOrg), file->id, 1).value()->object_key;
  ASSERT_TRUE(apply_scan_result(service(), std::string(kOrg), std::string(kSpace), file->id, 1,
                                ScanOutcome{ScanInfected{"Eicar-Test"}, "clam 1"}));
  const auto version = files().get_file_version(std::string(kOrg), file->id, 1).value().value();
  EXPECT_EQ(version.object_key, quarantine_key(kOrg, file->id, version.id));
  EXPECT_EQ(version.scan_detail, "Eicar-Test");
  EXPECT_EQ(blobs_->get_blob_range(key, std::nullopt).error().kind, blob::BlobError::Kind::kNotFound);
  EXPECT_TRUE(blobs_->get_blob_range(version.object_key, std::nullopt));
  EXPECT_EQ(stored_file(file->id).scan_status, store::ScanStatus::kInfected);
  EXPECT_EQ(event_subjects().back(), "ruk.events.v1.file.version_quarantined");

  auto failed = upload("odd.bin", {"?"});
  ASSERT_TRUE(apply_scan_result(service(), std::string(kOrg), std::string(kSpace), failed->id, 1,
                                ScanOutcome{ScanFailed{"timeout"}, "clam 1"}));
  const auto failed_version = files().get_file_version(std::string(kOrg), failed->id, 1).value().value();
  EXPECT_EQ(failed_version.scan_detail, "timeout");
  EXPECT_EQ(failed_version.object_key, version_blob_key(kOrg, failed->id, failed_version.id));
  EXPECT_TRUE(apply_scan_result(service(), std::string(kOrg), std::string(kSpace), "missing", 1,
                                ScanOutcome{ScanClean{}, "x"}));
}

// A file changed by another writer while a result is applied: the result is applied again on the
// records as they now are, never over the other write.
TEST_F(Scans, AResultRacingAnotherWriteIsAppliedToTheNewRecords) {
  auto file = upload("a.txt", {"one"});
  ASSERT_TRUE(file);
  auto renamed = stored_file(file->id);
  renamed.name = "renamed.txt";
  renamed.revision += 1;
  ASSERT_TRUE(files().apply_file_change(std::vector<store::FileChange>{store::file_change::PutFile{renamed}}, {}));
  mark_clean(file->id, 1);
  const auto after = stored_file(file->id);
  EXPECT_EQ(after.name, "renamed.txt");
  EXPECT_EQ(after.scan_status, store::ScanStatus::kClean);
  EXPECT_EQ(after.revision, renamed.revision + 1);
}

}  // namespace
}  // namespace ruk::files::testing
