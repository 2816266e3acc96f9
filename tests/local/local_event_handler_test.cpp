// The Local organisation's event handler: new versions marked clean, restores left alone, the
// index checkpoint reset when its upkeep fails, hints forwarded, and events that do not decode
// skipped rather than retried for ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/files/file_fixture.hpp"
#include "../core/store/temp_dir.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/conversations.pb.h"
#include "ruk/events/v1/spaces.pb.h"
#include "ruk/local/local_event_handler.hpp"

namespace ruk::local {
namespace {

using files::testing::kOrg;
using files::testing::kSpace;

// An index that fails every change, under a real directory for its checkpoint.
class FailingRegistry final : public files::IndexRegistry {
 public:
  explicit FailingRegistry(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root() const override { return root_; }
  Result<std::shared_ptr<files::OrganisationIndex>, std::string> open_organisation_index(const std::string&) override {
    return fail(std::string("index: unavailable"));
  }
  std::vector<std::shared_ptr<files::IndexEntry>> entries() override { return {}; }
  Result<std::vector<std::string>, std::string> list_folder_file_ids(const std::string&, const std::string&,
                                                                     const std::string&) override {
    return std::vector<std::string>{};
  }

 private:
  std::filesystem::path root_;
};

class EventHandler : public files::testing::FileFixture {
 protected:
  // The stored events, oldest first.
  std::vector<store::OutboxEvent> events() {
    std::vector<store::OutboxEvent> out;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = service().stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 100);
      for (auto& e : page->events) out.push_back(std::move(e));
    }
    return out;
  }
  store::OutboxEvent version_event(const std::string& file_id, std::int32_t version, const std::string& source) {
    events::v1::FileVersionCreated created;
    created.set_file_id(file_id);
    created.set_version(version);
    created.set_source(source);
    return events::build_event_envelope(std::nullopt, kOrg, kSpace,
                                        events::Payload::of<events::PayloadKind::file_version_created>(created));
  }
  std::shared_ptr<events::LiveEventBus> live_ = std::make_shared<events::LiveEventBus>();
};

TEST_F(EventHandler, NewFilesAreMarkedCleanOnce) {
  auto file = upload("a.txt", {"hello"});
  ASSERT_TRUE(file);
  LocalEventHandler handler(service_, live_, std::nullopt);
  auto hints = live_->subscribe_subject(kOrg, kSpace);
  const auto created = events().at(0);
  ASSERT_TRUE(handler.handle_scan_result(created));
  EXPECT_EQ(stored_file(file->id).served_version, 1);
  EXPECT_TRUE(hints->try_recv().has_value());
  const auto stored = events().size();
  ASSERT_TRUE(handler.handle_scan_result(created));  // delivered again: nothing more to do
  EXPECT_EQ(events().size(), stored);

  auto gone = version_event("missing-file", 1, "upload");
  EXPECT_TRUE(handler.handle_scan_result(gone));
}

TEST_F(EventHandler, RestoredVersionsAreNotScannedAgain) {
  auto file = upload("a.txt", {"one"});
  ASSERT_TRUE(upload("a.txt", {"two"}, std::nullopt, files::OnConflict::kNewVersion));
  LocalEventHandler handler(service_, live_, std::nullopt);
  ASSERT_TRUE(handler.handle_scan_result(version_event(file->id, 2, "restore")));
  EXPECT_EQ(files().get_file_version(std::string(kOrg), file->id, 2).value()->scan_status, store::ScanStatus::kScanning);
  ASSERT_TRUE(handler.handle_scan_result(version_event(file->id, 2, "upload")));
  EXPECT_EQ(files().get_file_version(std::string(kOrg), file->id, 2).value()->scan_status, store::ScanStatus::kClean);
}

// An event that can never decode must not hold its shard: it is skipped as handled.
TEST_F(EventHandler, AnEventThatDoesNotDecodeIsSkipped) {
  LocalEventHandler handler(service_, live_, std::nullopt);
  store::OutboxEvent junk;
  junk.id = "junk";
  junk.payload = std::string("\xFF\xFF\xFF", 3);
  EXPECT_TRUE(handler.handle_scan_result(junk));
}

TEST_F(EventHandler, AFailedIndexUpkeepAsksForARebuildAndGoesOn) {
  store::testing::TempDir dir;
  auto file = upload("a.txt", {"hello"});
  ASSERT_TRUE(file);
  files::SearchUpkeep upkeep{service_, std::make_shared<FailingRegistry>(dir.path()), nullptr, nullptr};
  LocalEventHandler handler(service_, live_, upkeep);
  ASSERT_TRUE(handler.handle_scan_result(events().at(0)));
  std::ifstream checkpoint(dir.path() / "checkpoint");
  std::string content((std::istreambuf_iterator<char>(checkpoint)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "0");
  EXPECT_EQ(stored_file(file->id).served_version, 1);
}

// Conversation events reach their streams after the inner consumer; others do not.
TEST_F(EventHandler, ConversationEventsReachTheirStreams) {
  struct Streams final : ConversationStreams {
    std::vector<std::string> published;
    Result<void, std::string> publish(const std::string& conversation_id, const events::EventEnvelope&) override {
      published.push_back(conversation_id);
      return fail(std::string("nobody listens"));  // never fails the event
    }
  };
  auto streams = std::make_shared<Streams>();
  ConversationStreamConsumer consumer(std::make_shared<LocalEventHandler>(service_, live_, std::nullopt), streams);
  events::v1::ConversationMessagePosted posted;
  posted.set_conversation_id("c1");
  posted.set_message_id("m1");
  ASSERT_TRUE(consumer.handle_scan_result(events::build_event_envelope(
      std::nullopt, kOrg, kSpace, events::Payload::of<events::PayloadKind::conversation_message_posted>(posted))));
  auto file = upload("a.txt", {"x"});
  ASSERT_TRUE(consumer.handle_scan_result(events().back()));
  EXPECT_EQ(streams->published, std::vector<std::string>{"c1"});
}

}  // namespace
}  // namespace ruk::local
