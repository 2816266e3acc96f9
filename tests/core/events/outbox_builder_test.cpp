// The outbox record of a new event, the conversation rewrite and fixed ids and times.
#include "ruk/core/events/outbox_builder.hpp"

#include <gtest/gtest.h>

#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/live_forwarder.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::events {
namespace {

Instant noonish() { return *parse_rfc3339("2026-12-17T12:00:00.123456789Z"); }

Payload folder_created() {
  v1::FolderCreated m;
  m.set_folder_id("f9");
  m.set_parent_id("f1");
  return Payload::of<PayloadKind::folder_created>(m);
}

EventEnvelope decoded(const store::OutboxEvent& event) {
  auto e = decode_event_envelope(event.payload);
  EXPECT_TRUE(e.has_value());
  return e ? std::move(*e) : EventEnvelope{};
}

// Guards the record's fields against drifting from its envelope.
TEST(OutboxBuilder, BuildsTheRecordFromTheEnvelope) {
  const store::OutboxEvent event = with_actor_context({"si1", "k1", std::nullopt, std::nullopt}, [] {
    return build_event_envelope_at(std::nullopt, "abc", "w1", folder_created(), noonish());
  });
  EXPECT_EQ(event.subject, "ruk.events.v1.folder.created");
  EXPECT_EQ(event.shard, 8);
  EXPECT_EQ(event.organisation_id, "abc");
  EXPECT_EQ(event.created_at, *parse_rfc3339("2026-12-17T12:00:00.123Z"));
  EXPECT_FALSE(event.email);

  const EventEnvelope e = decoded(event);
  EXPECT_EQ(e.id, event.id);
  EXPECT_EQ(e.occurred_at, (Timestamp{event.created_at.unix_seconds(), 123'000'000}));
  EXPECT_EQ(e.actor_user_id, "si1");
  EXPECT_EQ(e.api_key_id, "k1");
  EXPECT_EQ(e.workspace_id, "w1");
  EXPECT_EQ(e.payload, folder_created());

  const store::OutboxEvent now = build_event_envelope("u1", "a", std::nullopt, folder_created());
  EXPECT_EQ(now.shard, 7);
  EXPECT_EQ(now.created_at, now.created_at.truncated_to_millis());
}

// Guards the rewrite: only the conversation changes, and a bad envelope is left byte for byte.
TEST(OutboxBuilder, RewritesTheConversationInPlace) {
  const store::OutboxEvent original = build_event_envelope_at("u1", "o1", "w1", folder_created(), noonish());
  store::OutboxEvent event = original;
  set_envelope_conversation_id(event, "c1");
  EventEnvelope expected = decoded(original);
  expected.conversation_id = "c1";
  EXPECT_EQ(decoded(event), expected);
  EXPECT_EQ(event.id, original.id);
  EXPECT_EQ(event.subject, original.subject);
  EXPECT_EQ(event.created_at, original.created_at);

  set_envelope_conversation_id(event, "");
  EXPECT_EQ(event, original);

  store::OutboxEvent broken = original;
  broken.payload =
      "\x0A\x09"
      "short";
  const store::OutboxEvent before = broken;
  set_envelope_conversation_id(broken, "c1");
  EXPECT_EQ(broken, before);

  const store::OutboxEvent in_conversation =
      conversation_event_envelope("u1", {"o1", std::nullopt, "c7"}, folder_created());
  EXPECT_EQ(decoded(in_conversation).conversation_id, "c7");
  EXPECT_EQ(decoded(in_conversation).workspace_id, "");
}

// Guards fixed ids and times: the record always takes them, the envelope when it decodes.
TEST(OutboxBuilder, TakesAFixedIdAndTime) {
  const store::OutboxEvent built = build_event_envelope_at("u1", "o1", "w1", folder_created(), noonish());
  const Instant fixed = *parse_rfc3339("2026-01-02T03:04:05.678Z");
  const store::OutboxEvent event = with_event_id_and_time(built, "id-1", fixed);
  EXPECT_EQ(event.id, "id-1");
  EXPECT_EQ(event.created_at, fixed);
  EXPECT_EQ(event.subject, built.subject);
  EXPECT_EQ(event.shard, built.shard);
  EXPECT_EQ(decoded(event).id, "id-1");
  EXPECT_EQ(decoded(event).occurred_at, (Timestamp{fixed.unix_seconds(), 678'000'000}));

  store::OutboxEvent broken = built;
  broken.payload = "\xFF";
  const store::OutboxEvent kept = with_event_id_and_time(broken, "id-2", fixed);
  EXPECT_EQ(kept.payload, "\xFF");
  EXPECT_EQ(kept.id, "id-2");
  EXPECT_EQ(kept.created_at, fixed);
}

// Guards the road from a built event to the clients following its space.
TEST(OutboxBuilder, BuiltEventsReachTheLiveForwarder) {
  LiveEventBus bus;
  auto rx = bus.subscribe_subject("o1", "w1");
  forward_live_hints(build_event_envelope("u1", "o1", "w1", folder_created()), bus);
  auto hint = rx->try_recv();
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->kind, LiveHintKind::entries);
  EXPECT_EQ(hint->parent_ids, std::vector<std::string>{"f1"});
}

}  // namespace
}  // namespace ruk::events
