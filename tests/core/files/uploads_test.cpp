// Uploads and new versions through the file operations: admission, streaming, sniffing, name
// conflicts, version numbers, clean-up after failures, and reading back what was stored.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

#include "file_fixture.hpp"
#include "ruk/base/runtime/channel.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/files/folders.hpp"
#include "ruk/core/files/upload_blob.hpp"
#include "ruk/core/files/versions.hpp"

namespace ruk::files::testing {
namespace {

class Uploads : public FileFixture {};

// A body fed through a channel, so a test can hold the next chunk back.
class ChannelBody final : public blob::ByteStream {
 public:
  explicit ChannelBody(std::shared_ptr<Channel<std::string>> channel) : channel_(std::move(channel)) {}
  Result<std::optional<std::string>, std::string> next() override { return channel_->recv(); }
  std::optional<Result<std::optional<std::string>, std::string>> next_for(std::chrono::nanoseconds wait) override {
    auto chunk = channel_->recv_for(wait);
    if (chunk) return Result<std::optional<std::string>, std::string>(std::move(chunk));
    if (channel_->is_closed()) return Result<std::optional<std::string>, std::string>(std::optional<std::string>());
    return std::nullopt;
  }

 private:
  std::shared_ptr<Channel<std::string>> channel_;
};

TEST_F(Uploads, AFileReadsBackWholeAndByRangeOnceClean) {
  auto file = upload("notes.md", {"# Plan\n", "step one\n"});
  ASSERT_TRUE(file) << file.error().code;
  EXPECT_EQ(file->content_type, "text/markdown");
  EXPECT_EQ(file->current_version, 1);
  EXPECT_EQ(file->path.size(), 1u);
  auto stored = stored_file(file->id);
  EXPECT_EQ(read_file_content(service(), stored, std::nullopt, std::nullopt).error().code, "file_scanning");

  mark_clean(file->id, 1);
  stored = stored_file(file->id);
  EXPECT_EQ(stored.served_version, 1);
  EXPECT_EQ(read_all(stored), "# Plan\nstep one\n");
  EXPECT_EQ(read_all(stored, std::nullopt, blob::ByteRange{2, 5}), "Plan");

  auto version = files().get_file_version(std::string(kOrg), file->id, 1).value().value();
  EXPECT_EQ(version.object_key, version_blob_key(kOrg, file->id, version.id));
  EXPECT_EQ(version.sha256, sha256_hex(std::string("# Plan\nstep one\n")));
  EXPECT_EQ(version.source, store::FileVersionSource::kUpload);
  EXPECT_TRUE(files().list_pending_objects(store::CalendarDay::of(clock_->now())).value().empty());
  const auto subjects = event_subjects();
  EXPECT_EQ(subjects.front(), "ruk.events.v1.file.created");
  EXPECT_EQ(subjects.back(), "ruk.events.v1.file.version_scanned");
}

// Ranges follow the read rule; versions not judged clean say why they can't be read.
TEST_F(Uploads, ReadsRefuseWhatIsNotServable) {
  auto file = upload("ten.bin", {std::string("0123456789")});
  ASSERT_TRUE(file);
  mark_clean(file->id, 1);
  const auto stored = stored_file(file->id);
  struct Case {
    blob::ByteRange range;
    std::optional<std::string> bytes;  // none: 416
  };
  for (const auto& c : std::vector<Case>{{{0, 9}, "0123456789"}, {{5, 100}, "56789"}, {{10, 20}, std::nullopt},
                                         {{6, 5}, std::nullopt}}) {
    auto content = read_file_content(service(), stored, std::nullopt, c.range);
    if (!c.bytes) {
      ASSERT_FALSE(content);
      EXPECT_EQ(content.error().status, 416);
      EXPECT_EQ(content.error().message, "the version has 10 bytes");
      EXPECT_EQ(content.error().details->at("size_bytes").as_uint64(), 10u);
      continue;
    }
    ASSERT_TRUE(content);
    EXPECT_EQ(blob::read_blob_prefix(*content->read.body, 100).value(), *c.bytes);
  }

  auto v2 = upload("ten.bin", {std::string("abc")}, std::nullopt, OnConflict::kNewVersion);
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->current_version, 2);
  EXPECT_EQ(v2->served_version, 1);
  ASSERT_TRUE(apply_scan_result(service(), std::string(kOrg), std::string(kSpace), file->id, 2,
                                ScanOutcome{ScanInfected{"Eicar"}, "engine 1"}));
  const auto after = stored_file(file->id);
  EXPECT_EQ(after.scan_status, store::ScanStatus::kInfected);
  EXPECT_EQ(read_all(after), "0123456789");
  EXPECT_EQ(read_file_content(service(), after, 2, std::nullopt).error().code, "file_quarantined");

  auto version = files().get_file_version(std::string(kOrg), file->id, 1).value().value();
  ASSERT_TRUE(blobs_->delete_blob(version.object_key));
  EXPECT_EQ(read_file_content(service(), after, std::nullopt, std::nullopt).error().message, "version not found");

  auto empty = upload("empty.txt", {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->content_type, "text/plain");
  mark_clean(empty->id, 1);
  EXPECT_EQ(read_file_content(service(), stored_file(empty->id), std::nullopt, blob::ByteRange{0, 0}).error().status,
            416);
}

TEST_F(Uploads, ContentTypesComeFromTheBytesAndTheName) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  struct Case {
    std::string name;
    std::string body;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"notes.md", "plain words", "text/markdown"},
      {"Report.DOCX", std::string("PK\x03\x04rest", 8), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"data.bin", "", "application/octet-stream"},
      {"empty.txt", "", "text/plain"},
      {"unknown", "hello", "text/plain"},
      {"zeros.txt", std::string("a\0b", 3), "application/octet-stream"},
      {"picture.txt", png, "image/png"},
      {"cut.txt", "caf\xC3", "text/plain"},
      {"latin.txt", "caf\xE9 ok", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(service().sniffer->content_type(c.body, c.name, c.body.size()), c.type) << c.name;
  }
  EXPECT_FALSE(office_type_from_zip(std::string("PK\x03\x04", 4), "report.zip"));
  EXPECT_FALSE(office_type_from_zip(std::string("PK\x03\x04", 4), "docx"));
}

TEST_F(Uploads, AdmissionChecksLengthSizeAndRunningUploads) {
  EXPECT_EQ(check_upload_size(std::nullopt, 100).error().status, 411);
  EXPECT_TRUE(check_upload_size(104'857'600, 104'857'600));
  auto too_large = check_upload_size(104'857'601, 104'857'600);
  EXPECT_EQ(too_large.error().code, "file_too_large");
  EXPECT_EQ(too_large.error().details->at("max_bytes").as_uint64(), 104'857'600u);

  std::vector<UploadSlot> running;
  for (int i = 0; i < 4; ++i) running.push_back(take_upload_slot(service().uploads, "u1", 4).value());
  EXPECT_EQ(take_upload_slot(service().uploads, "u1", 4).error().code, "too_many_uploads");
  EXPECT_TRUE(take_upload_slot(service().uploads, "u2", 4));
  running.pop_back();
  EXPECT_TRUE(take_upload_slot(service().uploads, "u1", 4));
  running.clear();
  EXPECT_EQ(service().uploads->running("u1"), 0u);

  // A refused upload holds no slot and stores nothing.
  service().limits.max_file_bytes = 4;
  EXPECT_EQ(upload("big.txt", {"12345"}).error().status, 413);
  auto body = blob::stream_of_chunks({"1"});
  const NewFile no_length{std::nullopt, "nolength.txt", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(write_space_file(service(), caller_, std::string(kOrg), std::string(kSpace), no_length, *body).error().status,
            411);
  EXPECT_EQ(service().uploads->running("u1"), 0u);
  EXPECT_TRUE(files().list_children(std::string(kOrg), std::string(kSpace), "root", std::nullopt, 10).value().empty());
}

// A body shorter or longer than announced, or one that stalls, leaves nothing behind: no blob,
// no pending mark, no claim, no slot.
TEST_F(Uploads, IncompleteBodiesLeaveNothingBehind) {
  EXPECT_EQ(upload("a.txt", {"abc"}, std::nullopt, std::nullopt, 5).error().code, "upload_incomplete");
  EXPECT_EQ(upload("a.txt", {"abcdef"}, std::nullopt, std::nullopt, 5).error().code, "upload_incomplete");

  service().limits.upload_stall = std::chrono::milliseconds(20);
  auto channel = std::make_shared<Channel<std::string>>(0);
  ASSERT_EQ(channel->try_send(std::string("ab")), SendStatus::kSent);
  ChannelBody body(channel);
  NewFile stalled{std::nullopt, "a.txt", std::nullopt, std::nullopt, 5};
  auto result = write_space_file(service(), caller_, std::string(kOrg), std::string(kSpace), stalled, body);
  EXPECT_EQ(result.error().code, "upload_incomplete");

  EXPECT_TRUE(files().list_pending_objects(store::CalendarDay::of(clock_->now())).value().empty());
  EXPECT_EQ(service().uploads->running("u1"), 0u);
  auto again = upload("a.txt", {"abc"});
  ASSERT_TRUE(again) << again.error().code;
  EXPECT_EQ(again->name, "a.txt");
}

TEST_F(Uploads, TakenNamesFailRenameOrVersion) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(upload("a.txt", {"x"}, std::nullopt, OnConflict::kRename));
  auto dotted = upload(".env", {"x"});
  ASSERT_TRUE(dotted);
  EXPECT_EQ(upload(".env", {"x"}, std::nullopt, OnConflict::kRename)->name, ".env (2)");
  auto rows = files().list_children(std::string(kOrg), std::string(kSpace), "root", std::nullopt, 10).value();
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{".env", ".env (2)", "a (2).txt", "a (3).txt", "a.txt"}));

  auto taken = upload("A.TXT", {"x"});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, "name_taken");
  EXPECT_EQ(taken.error().details->at("existing_id").as_string(), rows[4].id);

  auto folder = create_folder(service(), caller_, std::string(kOrg), std::string(kSpace), std::nullopt, "Docs");
  ASSERT_TRUE(folder);
  auto over_folder = upload("docs", {"x"}, std::nullopt, OnConflict::kNewVersion);
  EXPECT_EQ(over_folder.error().details->at("existing_id").as_string(), folder->id);

  auto version = upload("a.txt", {"second"}, std::nullopt, OnConflict::kNewVersion);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->id, rows[4].id);
  EXPECT_EQ(version->current_version, 2);
  EXPECT_EQ(files().get_file_version(std::string(kOrg), version->id, 2).value()->source,
            store::FileVersionSource::kUpload);
}

TEST_F(Uploads, RenameGivesUpAfterAHundredNames) {
  ASSERT_TRUE(upload("a.txt", {"x"}));
  for (int n = 2; n <= 100; ++n) ASSERT_TRUE(upload("a (" + std::to_string(n) + ").txt", {"x"}));
  EXPECT_EQ(upload("a.txt", {"x"}, std::nullopt, OnConflict::kRename).error().code, "name_taken");
}

// A drop box may only see, and so only clash with, what its own space created.
TEST_F(Uploads, DropBoxesLearnNothingOfOthersNames) {
  ASSERT_TRUE(upload("report.pdf", {"theirs"}));
  guard_->reach_through("origin-space", true);
  auto clash = upload("report.pdf", {"mine"}, std::nullopt, OnConflict::kNewVersion);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().code, "drop_box_conflict");
  auto own = upload("mine.pdf", {"mine"});
  ASSERT_TRUE(own);
  guard_->reached.insert({"origin-space", own->id});
  EXPECT_TRUE(upload("mine.pdf", {"again"}, std::nullopt, OnConflict::kNewVersion));
  const auto subjects = event_subjects();
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "ruk.events.v1.workspace_connection.file_written"), 4);
}

TEST_F(Uploads, SavesNeedTheVersionTheyStartedFrom) {
  auto file = upload("plan.txt", {"one"});
  ASSERT_TRUE(file);
  auto save = [&](std::optional<std::string> if_match, std::string body) {
    auto stream = blob::stream_of_chunks({body});
    return write_file_content(service(), caller_, std::string(kOrg), std::string(kSpace), file->id, if_match,
                              body.size(), std::nullopt, *stream);
  };
  for (const auto& missing : std::vector<std::optional<std::string>>{std::nullopt, "*", "\"\"", "W/\"\""})
    EXPECT_EQ(save(missing, "x").error().status, 428);
  auto stale = save("\"not-the-version\"", "x");
  EXPECT_EQ(stale.error().code, "version_conflict");
  EXPECT_EQ(stale.error().details->at("current_version_id").as_string(), file->current_version_id);

  auto saved = save("W/\"" + file->current_version_id + "\"", "two");
  ASSERT_TRUE(saved) << saved.error().code;
  EXPECT_EQ(saved->current_version, 2);
  EXPECT_FALSE(saved->served_version.has_value());
  EXPECT_EQ(files().get_file_version(std::string(kOrg), file->id, 2).value()->source, store::FileVersionSource::kSave);
  EXPECT_EQ(save(file->current_version_id, "three").error().code, "version_conflict");

  {
    events::ActingAppScope app(std::string("crm"));
    auto by_app = save(saved->current_version_id, "four");
    ASSERT_TRUE(by_app);
    auto version = files().get_file_version(std::string(kOrg), file->id, 3).value().value();
    EXPECT_EQ(version.source, store::FileVersionSource::kApp);
    EXPECT_EQ(version.source_app, "crm");
  }
}

// Runs a change of its own once, just before a new version's record is written.
class MarkCleanMeanwhile final : public FlowHooks {
 public:
  std::function<void()> meanwhile;
  void note_version_for_flows(const std::string&, const std::string&, const std::string&) override {
    if (auto once = std::exchange(meanwhile, nullptr)) once();
  }
  void withdraw_flow_asks(const std::string&, const std::string&, const std::string&) override {}
  FileResult<void> forget_file_flows(const std::string&, const std::string&) override { return {}; }
  FileResult<void> forget_flow_file(const std::string&, const std::string&, const std::string&) override { return {}; }
};

// A change of the file record that adds no version (here the scan marking the first version
// clean) lands while a save is on its way: the save still writes its version rather than
// reporting a conflict that no other version caused.
TEST_F(Uploads, ASaveOutlivesAScanMarkingMeanwhile) {
  auto file = upload("plan.txt", {"one"});
  ASSERT_TRUE(file);

  auto hooks = std::make_shared<MarkCleanMeanwhile>();
  hooks->meanwhile = [&] { mark_clean(file->id, 1); };
  service().flows = hooks;

  auto stream = blob::stream_of_chunks({"two"});
  auto saved = write_file_content(service(), caller_, std::string(kOrg), std::string(kSpace), file->id,
                                  file->current_version_id, 3, std::nullopt, *stream);
  ASSERT_TRUE(saved) << saved.error().code;
  EXPECT_EQ(saved->current_version, 2);
  EXPECT_EQ(saved->served_version, 1);  // the marking is kept, not overwritten
  const auto stored = stored_file(file->id);
  EXPECT_EQ(stored.current_version, 2);
  EXPECT_EQ(stored.served_version, 1);
}

// The same holds for restoring an older version over a save the scan is still looking at.
TEST_F(Uploads, ARestoreOutlivesAScanMarkingMeanwhile) {
  auto file = upload("plan.txt", {"one"});
  ASSERT_TRUE(file);
  mark_clean(file->id, 1);
  auto stream = blob::stream_of_chunks({"two"});
  auto saved = write_file_content(service(), caller_, std::string(kOrg), std::string(kSpace), file->id,
                                  file->current_version_id, 3, std::nullopt, *stream);
  ASSERT_TRUE(saved) << saved.error().code;

  auto hooks = std::make_shared<MarkCleanMeanwhile>();
  hooks->meanwhile = [&] { mark_clean(file->id, 2); };
  service().flows = hooks;
  auto restored = restore_file_version(service(), caller_, std::string(kOrg), std::string(kSpace), file->id, 1,
                                       "\"" + saved->current_version_id + "\"");
  ASSERT_TRUE(restored) << restored.error().code;
  EXPECT_EQ(restored->current_version, 3);
  EXPECT_EQ(stored_file(file->id).current_version, 3);
}

// Concurrent new versions of one name get consecutive numbers, or a conflict: never one number twice.
TEST_F(Uploads, ConcurrentVersionsTakeDistinctNumbers) {
  auto first = upload("log.txt", {"0"});
  ASSERT_TRUE(first);
  constexpr int kWriters = 3;
  std::vector<std::optional<FileResult<File>>> results(kWriters);
  {
    std::vector<std::jthread> writers;
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] { results[i] = upload("log.txt", {std::to_string(i)}, std::nullopt, OnConflict::kNewVersion); });
  }
  std::set<std::int32_t> numbers;
  for (const auto& r : results) {
    if (*r) {
      numbers.insert((*r)->current_version);
    } else {
      EXPECT_EQ(r->error().code, "version_conflict");
    }
  }
  const auto versions = files().list_file_versions(std::string(kOrg), first->id, std::nullopt, 10).value();
  EXPECT_EQ(versions.size(), numbers.size() + 1);
  for (auto n : numbers) EXPECT_GE(n, 2);
}

}  // namespace
}  // namespace ruk::files::testing
