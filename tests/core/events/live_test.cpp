// Live hints: what each relayed event invalidates, on which subject, and the bus's delivery rules.
#include "ruk/core/events/live_forwarder.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ruk/core/events/envelope.hpp"
#include "ruk/events/v1/conversations.pb.h"
#include "ruk/events/v1/flows.pb.h"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::events {
namespace {

using Ids = std::vector<std::string>;

EventEnvelope event(Payload payload, std::string workspace = "w1") {
  EventEnvelope e;
  e.id = "e1";
  e.organisation_id = "o1";
  e.workspace_id = std::move(workspace);
  e.payload = std::move(payload);
  return e;
}

std::vector<LiveHint> drain(const LiveHintReceiver& rx) {
  std::vector<LiveHint> out;
  while (auto h = rx->try_recv()) out.push_back(std::move(*h));
  return out;
}

LiveHint entries(Ids ids) {
  LiveHint h;
  h.kind = LiveHintKind::entries;
  h.parent_ids = std::move(ids);
  return h;
}
LiveHint file(std::string id) {
  LiveHint h;
  h.kind = LiveHintKind::file;
  h.file_id = std::move(id);
  return h;
}
LiveHint plain(LiveHintKind kind) {
  LiveHint h;
  h.kind = kind;
  return h;
}
LiveHint scan(ScanStatus status) {
  LiveHint h;
  h.kind = LiveHintKind::scan;
  h.file_id = "f1";
  h.version_id = "v1";
  h.scan_status = status;
  return h;
}

Payload file_moved(std::string from, std::string to) {
  v1::FileMoved m;
  m.set_file_id("f1");
  m.set_from_parent_id(std::move(from));
  m.set_to_parent_id(std::move(to));
  return Payload::of<PayloadKind::file_moved>(m);
}

Payload scanned(std::string status) {
  v1::FileVersionScanned m;
  m.set_file_id("f1");
  m.set_version_id("v1");
  m.set_scan_status(std::move(status));
  return Payload::of<PayloadKind::file_version_scanned>(m);
}

// Guards the table of hints per event kind, their order and the parts they carry.
TEST(LiveForwarder, PublishesTheHintsOfEachKind) {
  v1::FolderCreated top_folder;
  v1::ConversationMessagePosted no_channel;
  v1::ConversationMessagePosted in_channel;
  in_channel.set_channel_id("ch1");
  v1::RecordChange record;
  record.set_collection_id("col1");
  v1::ConnectorEntryChanged entry;
  entry.set_entry_id("en1");
  struct Case {
    const char* name;
    Payload payload;
    std::vector<LiveHint> hints;
  };
  LiveHint records;
  records.kind = LiveHintKind::records;
  records.collection_id = "col1";
  const Case cases[] = {
      {"file moved between folders", file_moved("f1", "f2"), {entries({"f1", "f2"}), file("f1")}},
      {"file moved from the top", file_moved("", "f2"), {entries({"f2"}), file("f1")}},
      {"folder created at the top", Payload::of<PayloadKind::folder_created>(top_folder), {entries({})}},
      {"folder trashed", Payload::empty(PayloadKind::folder_trashed), {entries({}), plain(LiveHintKind::trash)}},
      {"file trashed", Payload::empty(PayloadKind::file_trashed),
       {entries({}), file(""), plain(LiveHintKind::trash)}},
      {"unknown scan status", scanned("pending"), {scan(ScanStatus::scanning)}},
      {"clean scan", scanned("clean"), {scan(ScanStatus::clean)}},
      {"quarantined", Payload::empty(PayloadKind::file_version_quarantined),
       {[] { LiveHint h = scan(ScanStatus::infected); h.file_id = ""; h.version_id = ""; return h; }()}},
      {"message outside a channel", Payload::of<PayloadKind::conversation_message_posted>(no_channel), {}},
      {"message in a channel", Payload::of<PayloadKind::conversation_message_posted>(in_channel),
       {plain(LiveHintKind::channels)}},
      {"record change", Payload::of<PayloadKind::record_updated>(record), {records}},
      {"connector entry", Payload::of<PayloadKind::connector_entry_changed>(entry), {entries({}), file("en1")}},
      {"space archived", Payload::empty(PayloadKind::workspace_archived), {plain(LiveHintKind::workspace)}},
      {"member role", Payload::empty(PayloadKind::workspace_member_role_changed), {plain(LiveHintKind::members)}},
      {"app approved", Payload::empty(PayloadKind::app_approved), {plain(LiveHintKind::apps)}},
      {"space created", Payload::empty(PayloadKind::workspace_created), {}},
  };
  LiveEventBus bus;
  auto rx = bus.subscribe_subject("o1", "w1");
  auto other = bus.subscribe_subject("o1", "w2");
  for (const Case& c : cases) {
    forward_live_hints(encode_event_envelope(event(c.payload)), bus);
    EXPECT_EQ(drain(rx), c.hints) << c.name;
  }
  EXPECT_TRUE(drain(other).empty());
}

// Guards personal events: only the named person's subscribers hear them, nothing goes to the space.
TEST(LiveForwarder, SendsPersonalEventsToThePerson) {
  LiveEventBus bus;
  auto space = bus.subscribe_subject("o1", "w1");
  auto mine = bus.subscribe_user_events("o1", "u1");
  auto theirs = bus.subscribe_user_events("o1", "u2");

  v1::NotificationCreated created;
  created.set_user_id("u1");
  created.set_notification_id("n0");
  forward_live_hints(event(Payload::of<PayloadKind::notification_created>(created)), bus);
  v1::NotificationsRead read;
  read.set_user_id("u1");
  read.add_notification_ids("n1");
  read.add_notification_ids("n2");
  forward_live_hints(event(Payload::of<PayloadKind::notification_read>(read)), bus);
  v1::ConversationArchived archived;
  archived.set_user_id("u1");
  forward_live_hints(event(Payload::of<PayloadKind::conversation_archived>(archived)), bus);
  v1::NotificationsRead none_read;
  none_read.set_user_id("u1");
  forward_live_hints(event(Payload::of<PayloadKind::notification_read>(none_read)), bus);

  EXPECT_EQ(mine->try_recv(), "n0");
  EXPECT_EQ(mine->try_recv(), "n1");
  EXPECT_EQ(mine->try_recv(), "");
  EXPECT_FALSE(mine->try_recv());
  EXPECT_FALSE(theirs->try_recv());
  EXPECT_TRUE(drain(space).empty());
}

// Guards the forwarder against bad input stopping the events after it, and the space-less subject.
TEST(LiveForwarder, SkipsUndecodableEventsAndUsesTheSubjectAsIs) {
  LiveEventBus bus;
  auto rx = bus.subscribe_subject("o1", "w1");
  auto spaceless = bus.subscribe_subject("o1", "");
  forward_live_hints(std::string_view("\x0A\x05" "a"), bus);
  forward_live_hints(encode_event_envelope(event(Payload::empty(PayloadKind::workspace_updated))), bus);
  forward_live_hints(encode_event_envelope(event(Payload::empty(PayloadKind::workspace_updated), "")), bus);
  EXPECT_EQ(drain(rx), std::vector<LiveHint>{plain(LiveHintKind::workspace)});
  EXPECT_EQ(drain(spaceless), std::vector<LiveHint>{plain(LiveHintKind::workspace)});
}

// Guards the bus against keeping departed subscribers or letting one of them affect the others.
TEST(LiveEventBus, DropsDepartedSubscribersOnAnyPublish) {
  LiveEventBus bus;
  auto stays = bus.subscribe_subject("o1", "w1");
  std::weak_ptr<Channel<LiveHint>> dropped = bus.subscribe_subject("o1", "w1");
  auto closed = bus.subscribe_subject("o1", "w1");
  closed->close();
  EXPECT_TRUE(dropped.expired());

  bus.publish_hints(live_space_subject("o1", "elsewhere"), {});
  bus.publish_subject("o1", "w1", LiveHintKind::trash);
  EXPECT_EQ(drain(stays), std::vector<LiveHint>{plain(LiveHintKind::trash)});

  std::weak_ptr<Channel<std::string>> gone = bus.subscribe_user_events("o1", "u1");
  auto kept = bus.subscribe_user_events("o1", "u1");
  bus.send_user_text(live_user_subject("o1", "u1"), "hello");
  EXPECT_EQ(kept->try_recv(), "hello");
}

// Guards against lost hints or races while publishers and departing subscribers share the bus.
TEST(LiveEventBus, DeliversEverythingWhileSubscribersComeAndGo) {
  constexpr int kPublishers = 4;
  constexpr std::uint64_t kHints = 500;
  // Room for every hint: the steady subscriber reads only at the end.
  LiveEventBus bus(kPublishers * kHints);
  auto steady = bus.subscribe_subject("o1", "w1");
  std::vector<std::jthread> threads;
  for (int p = 0; p < kPublishers; ++p) {
    threads.emplace_back([&bus, p] {
      for (std::uint64_t i = 0; i < kHints; ++i) {
        LiveHint h;
        h.kind = LiveHintKind::file;
        h.revision = i;
        h.file_id = std::to_string(p);
        bus.publish_hints(live_space_subject("o1", "w1"), {h});
      }
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&bus] {
      for (int i = 0; i < 200; ++i) {
        auto rx = bus.subscribe_subject("o1", "w1");
        if (i % 2) rx->close();
      }
    });
  }
  threads.clear();
  std::vector<std::uint64_t> next(kPublishers, 0);
  for (const LiveHint& h : drain(steady)) {
    const int p = std::stoi(*h.file_id);
    EXPECT_EQ(*h.revision, next[p]++);
  }
  EXPECT_EQ(next, std::vector<std::uint64_t>(kPublishers, kHints));
}

// Guards against a client that stopped reading holding hints without bound: it is cut off (its
// stream ends after what it holds) and the others keep receiving.
TEST(LiveEventBus, CutsOffASubscriberThatFallsBehind) {
  LiveEventBus bus(2);
  auto stalled = bus.subscribe_subject("o1", "w1");
  auto reading = bus.subscribe_subject("o1", "w1");
  const std::string subject = live_space_subject("o1", "w1");
  for (int i = 0; i < 3; ++i) {
    bus.publish_hints(subject, {plain(LiveHintKind::members)});
    ASSERT_TRUE(reading->try_recv());
  }
  EXPECT_TRUE(stalled->is_closed());
  EXPECT_EQ(drain(stalled).size(), 2u);
  bus.publish_hints(subject, {plain(LiveHintKind::trash)});
  EXPECT_EQ(reading->try_recv()->kind, LiveHintKind::trash);
  EXPECT_FALSE(reading->is_closed());
}

TEST(LiveEventBus, ClosesReceiversWhenItGoesAway) {
  LiveHintReceiver rx;
  {
    LiveEventBus bus;
    rx = bus.subscribe_subject("o1", "w1");
  }
  EXPECT_TRUE(rx->is_closed());
  EXPECT_FALSE(rx->recv());
}

}  // namespace
}  // namespace ruk::events
