// The start-up repairs on a real SQLite store and blob directory: open jobs, stale file-tree
// reservations, orphaned file blobs and the search directory's older layouts.
#include <gtest/gtest.h>

#include <fstream>

#include "local_test_support.hpp"
#include "ruk/core/blob/fs_blob_store.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/name_key.hpp"
#include "ruk/local/local_stores.hpp"
#include "ruk/local/search_directory.hpp"
#include "ruk/local/sqlite_repairs.hpp"
#include "ruk/local/startup_repairs.hpp"

namespace ruk::local {
namespace {

using testing::TempDir;

class StartupRepairs : public ::testing::Test {
 protected:
  StartupRepairs() {
    stores_ = *open_local_stores(dir_.path(), std::make_shared<SystemClock>());
    blobs_ = *blob::open_fs_blob_store(dir_.path());
    queue_ = jobs::JobQueue{stores_.bundle.job_store, std::make_shared<jobs::MemoryJobTransport>()};
  }
  store::FileStore& files() { return *stores_.bundle.file_store; }
  store::JobRecord job(std::string id, std::string kind, store::JobStatus status) {
    store::JobRecord j;
    j.id = std::move(id);
    j.job_type = std::move(kind);
    j.status = status;
    j.attempts = 2;
    j.max_attempts = 5;
    j.created_at = Instant::from_unix_seconds(1'700'000'000);
    if (status == store::JobStatus::kRunning) {
      j.started_at = j.created_at;
      j.heartbeat_at = j.created_at;
      j.run_token = "run";
      j.attempt_token = "attempt";
    }
    return j;
  }
  void put_file(const std::string& id, const std::string& parent, const std::string& name) {
    store::FileRecord f;
    f.organisation_id = "o";
    f.workspace_id = "w";
    f.id = id;
    f.parent_id = parent;
    f.name = name;
    ASSERT_TRUE(files().apply_file_change(std::vector<store::FileChange>{store::file_change::PutFile{f}}, {}));
  }
  void claim(const std::string& entry, const std::string& parent, const std::string& name) {
    ASSERT_TRUE(files().claim_name({"o", "w", parent, store::make_name_key(name), entry, store::EntryKind::kFile}));
  }
  void put_blob(const std::string& key) {
    auto body = blob::stream_of_chunks({"x"});
    ASSERT_TRUE(blobs_->put_blob(key, *body, std::nullopt));
  }

  TempDir dir_;
  LocalStores stores_;
  std::shared_ptr<blob::FsBlobStore> blobs_;
  jobs::JobQueue queue_;
};

TEST_F(StartupRepairs, OpenJobsAreSettled) {
  auto& jobs = *stores_.bundle.job_store;
  for (const auto& j : {job("turn", "agent.turn", store::JobStatus::kQueued),
                        job("purge", "file.purge", store::JobStatus::kRunning),
                        job("export", "gdpr.export", store::JobStatus::kQueued)})
    ASSERT_TRUE(jobs.create_job(j, std::chrono::hours(1)));
  ASSERT_TRUE(run_startup_repairs({stores_.sqlite, &queue_, blobs_, neighbours_not_yet_built().backfill}));

  auto turn = jobs.get_job("turn").value().value();
  EXPECT_EQ(turn.status, store::JobStatus::kFailed);
  EXPECT_EQ(turn.error, (store::JobFailure{"interrupted", "Ruk was closed before the reply finished."}));
  auto purge = jobs.get_job("purge").value().value();
  EXPECT_EQ(purge.status, store::JobStatus::kQueued);
  EXPECT_FALSE(purge.run_token || purge.attempt_token || purge.started_at || purge.heartbeat_at);
  EXPECT_EQ(purge.attempts, 2) << "the attempts count stays";
  EXPECT_EQ(jobs.get_job("export").value().value(), job("export", "gdpr.export", store::JobStatus::kQueued));
}

TEST_F(StartupRepairs, StaleClaimsAreReleased) {
  put_file("kept", "root", "Report.pdf");
  claim("kept", "root", "Report.pdf");
  put_file("renamed", "root", "New name.txt");
  claim("renamed", "root", "Old name.txt");
  put_file("moved", "folder-b", "a.txt");
  claim("moved", "folder-a", "a.txt");
  claim("gone", "root", "ghost.txt");
  ASSERT_TRUE(files().claim_version("o", "never-committed", 1, "v1"));

  auto released = release_stale_claims(*stores_.sqlite);
  ASSERT_TRUE(released);
  EXPECT_EQ(released->names, 3u);
  EXPECT_EQ(released->versions, 1u);
  EXPECT_EQ(testing::query_column(dir_.path() / "ruk.sqlite3", "SELECT entry_id FROM name_claims"),
            std::vector<std::string>{"kept"});
  EXPECT_TRUE(files().claim_version("o", "never-committed", 1, "v1").value()) << "the number is free again";
}

TEST_F(StartupRepairs, OnlyUnreferencedFileBlobsAreDeleted) {
  store::FileVersionRecord version;
  version.organisation_id = "o";
  version.file_id = "f";
  version.version = 1;
  version.id = "v1";
  version.object_key = "orgs/o/files/f/v1";
  ASSERT_TRUE(files().apply_file_change(std::vector<store::FileChange>{store::file_change::PutVersion{version}}, {}));
  for (auto key : {"orgs/o/files/f/v1", "orgs/o/files/f/v2", "orgs/o/avatars/a", "orgs/o/x/files/y", "exports/z"})
    put_blob(key);
  EXPECT_EQ(delete_orphaned_file_blobs(*stores_.sqlite, *blobs_).value(), 1u);
  EXPECT_EQ(blobs_->list_blob_keys("").value(),
            (std::vector<std::string>{"exports/z", "orgs/o/avatars/a", "orgs/o/files/f/v1", "orgs/o/x/files/y"}));
}

TEST(SearchDirectory, OlderLayoutsGoOthersStay) {
  TempDir dir;
  const auto search = dir.path() / "search";
  for (auto sub : {"schema-1/orgs/o", "schema-2/orgs/o", "orgs/o", "notes"}) std::filesystem::create_directories(search / sub);
  std::ofstream(search / "checkpoint") << "1";
  std::ofstream(search / "schema-2" / "orgs" / "o" / "index") << "kept";
  auto orgs = prepare_search_directory(dir.path());
  ASSERT_TRUE(orgs);
  EXPECT_EQ(*orgs, search / "schema-2" / "orgs");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(search)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes", "schema-2"}));
  EXPECT_TRUE(std::filesystem::exists(search / "schema-2" / "orgs" / "o" / "index"));

  TempDir fresh;
  EXPECT_TRUE(prepare_search_directory(fresh.path())) << "a missing directory is created";
}

}  // namespace
}  // namespace ruk::local
