// The frame of the file-operation tests: a memory store, a memory blob store, a manual clock, a
// space guard that answers as the test sets it up, and helpers to upload, read and judge files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/files/content.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/scan_results.hpp"
#include "ruk/core/files/uploads.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/outbox_store.hpp"

namespace ruk::files::testing {

inline constexpr std::string_view kOrg = "o1";
inline constexpr std::string_view kSpace = "s1";

// Answers every space as live with the access the test configured (by default a member who may
// read and write), and the reach of connections from the sets it holds.
class FakeSpaceGuard final : public SpaceGuard {
 public:
  SpaceAccess access;
  std::optional<FileError> refusal;
  std::set<std::pair<std::string, std::string>> reached;  // (connection, target)
  std::map<std::string, std::vector<ExposedItem>> exposed;

  FakeSpaceGuard() {
    access.space.organisation_id = std::string(kOrg);
    access.space.id = std::string(kSpace);
    access.space.name = "Team";
    access.rights = ContentRights{true, true};
    access.own_rights = ContentRights{true, true};
  }
  // A caller who reaches the space only through the connection `via`, granted its items.
  void reach_through(const std::string& via, bool write, bool covers = false) {
    access.own_rights = ContentRights{false, false};
    access.rights = ContentRights{true, write};
    access.reached_items = std::vector<std::string>{via};
    access.covers_space = covers;
    access.lists_items = true;
  }

  FileResult<SpaceAccess> access_space(const Caller&, const std::string& org, const std::string& space,
                                       ContentAccess kind) override {
    if (refusal) return fail(*refusal);
    if (org != access.space.organisation_id || space != access.space.id) return fail(FileError::not_found("space"));
    if (!access.rights.allows(kind)) return fail(FileError::refusal(403, "forbidden", "your role in this space doesn't allow this"));
    return access;
  }
  FileResult<SpaceAccess> reach_space(const Caller& caller, const std::string& org, const std::string& space,
                                      ContentAccess kind) override {
    return access_space(caller, org, space, kind);
  }
  FileResult<bool> reached_through(const SpaceAccess&, const std::string& connection, const std::string& target) override {
    return reached.contains({connection, target});
  }
  FileResult<std::optional<store::WorkspaceRecord>> live_space(const std::string&, const std::string&) override {
    return std::optional<store::WorkspaceRecord>(access.space);
  }
  FileResult<std::vector<ExposedItem>> exposed_items(const SpaceAccess&, const std::string& reached_id) override {
    return exposed[reached_id];
  }
};

class FileFixture : public ::testing::Test {
 protected:
  FileFixture() {
    memory_ = store::memory::MemoryStore::create(store::memory::MemoryClocks{clock_, clock_});
    service_ = std::make_shared<FileService>();
    service_->stores = memory_->stores();
    service_->blobs = blobs_;
    service_->spaces = guard_;
    service_->clock = clock_;
    caller_.user.id = "u1";
    caller_.user.organisation_id = std::string(kOrg);
    caller_.organisation.id = std::string(kOrg);
  }

  FileService& service() { return *service_; }
  store::FileStore& files() { return service_->files(); }

  FileResult<File> upload(const std::string& name, std::vector<std::string> chunks,
                          std::optional<std::string> parent = std::nullopt,
                          std::optional<OnConflict> on_conflict = std::nullopt,
                          std::optional<std::uint64_t> length = std::nullopt) {
    std::uint64_t total = 0;
    for (const auto& c : chunks) total += c.size();
    NewFile upload{std::move(parent), name, on_conflict, std::nullopt, length ? length : total};
    auto body = blob::stream_of_chunks(std::move(chunks));
    return write_space_file(*service_, caller_, std::string(kOrg), std::string(kSpace), upload, *body);
  }

  // Marks the version clean, as the Local organisation's event handler does.
  void mark_clean(const std::string& file_id, std::int32_t version) {
    ASSERT_TRUE(apply_scan_result(*service_, std::string(kOrg), std::string(kSpace), file_id, version,
                                  ScanOutcome{ScanClean{}, std::string(kLocalScanEngine)}));
  }

  store::FileRecord stored_file(const std::string& id) {
    auto f = files().get_file(std::string(kOrg), std::string(kSpace), id);
    EXPECT_TRUE(f && *f);
    return f && *f ? **f : store::FileRecord{};
  }

  std::string read_all(const store::FileRecord& file, std::optional<std::int32_t> version = std::nullopt,
                       std::optional<blob::ByteRange> range = std::nullopt) {
    auto content = read_file_content(*service_, file, version, range);
    EXPECT_TRUE(content) << (content ? "" : content.error().code);
    if (!content) return {};
    auto bytes = blob::read_blob_prefix(*content->read.body, ~0ULL);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
  }

  // The payload type names of the unpublished events, in order, across every shard.
  std::vector<std::string> event_subjects() {
    std::vector<std::string> out;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = service_->stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 1000);
      if (page)
        for (const auto& e : page->events) out.push_back(e.subject);
    }
    return out;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<store::memory::MemoryStore> memory_;
  std::shared_ptr<blob::MemoryBlobStore> blobs_ = std::make_shared<blob::MemoryBlobStore>();
  std::shared_ptr<FakeSpaceGuard> guard_ = std::make_shared<FakeSpaceGuard>();
  std::shared_ptr<FileService> service_;
  Caller caller_;
};

}  // namespace ruk::files::testing
