// Building a new event's envelope: shard, subject, time, ids and the actor taken from the task's context.
#include "ruk/core/events/event_builder.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ruk/core/events/actor_context.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::events {
namespace {

Payload folder_created() { return Payload::empty(PayloadKind::folder_created); }

Instant noonish() { return *parse_rfc3339("2026-12-17T12:00:00.123456789Z"); }

EventEnvelope build(std::optional<std::string_view> actor) {
  return make_event_envelope(actor, "o1", std::nullopt, folder_created(), noonish());
}

// Guards the shard rule, which every component that knows an organisation id relies on.
TEST(EventBuilder, ShardAndSubject) {
  EXPECT_EQ(event_shard("abc"), 8u);
  EXPECT_EQ(event_shard("a"), 7u);
  for (std::string_view org : {"", "o1", "0190c1d2-0000-7000-8000-000000000001"}) EXPECT_LT(event_shard(org), 16u);
  EXPECT_EQ(event_subject(PayloadKind::folder_created), "ruk.events.v1.folder.created");
}

// Guards the actor rules: which context applies, and that another actor's context lends nothing.
TEST(EventBuilder, ResolvesTheActor) {
  struct Case {
    const char* name;
    std::optional<EventActorContext> context;
    std::optional<std::string_view> actor;
    std::string actor_user_id, api_key_id, app_instance_id, share_link_id;
    std::int32_t type;
  };
  const EventActorContext u1_key{"u1", "k1", std::nullopt, std::nullopt};
  const EventActorContext u2{"u2", std::nullopt, std::nullopt, std::nullopt};
  const EventActorContext u2_app{"u2", std::nullopt, "a1", std::nullopt};
  const EventActorContext u2_app_link{"u2", std::nullopt, "a1", "s1"};
  const Case cases[] = {
      {"same actor as the context", u1_key, "u1", "u1", "k1", "", "", actor_type::identity_actor},
      {"another actor than the context", u1_key, "u3", "u3", "", "", "", actor_type::user_actor},
      {"context for another actor", u2, "u1", "u1", "", "", "", actor_type::user_actor},
      {"no actor inside an app context", u2_app, std::nullopt, "u2", "", "a1", "", actor_type::app_actor},
      {"app acting through a share link", u2_app_link, std::nullopt, "u2", "", "a1", "s1",
       actor_type::identity_actor},
      {"no actor, no context", std::nullopt, std::nullopt, "", "", "", "", actor_type::system_actor},
      {"actor, no context", std::nullopt, "u1", "u1", "", "", "", actor_type::user_actor},
  };
  for (const Case& c : cases) {
    ActorContextScope scope(c.context);
    const EventEnvelope e = build(c.actor);
    EXPECT_EQ(e.actor_user_id, c.actor_user_id) << c.name;
    EXPECT_EQ(e.api_key_id, c.api_key_id) << c.name;
    EXPECT_EQ(e.app_instance_id, c.app_instance_id) << c.name;
    EXPECT_EQ(e.share_link_id, c.share_link_id) << c.name;
    EXPECT_EQ(e.actor_type, c.type) << c.name;
  }
}

// Guards the fields the builder fills and the ones it must leave empty.
TEST(EventBuilder, FillsTheEnvelope) {
  EventEnvelope e = with_flow_run_context("run-1", [] {
    return make_event_envelope("u1", "o1", "w1", folder_created(), noonish());
  });
  EXPECT_EQ(e.id.size(), 36u);
  EXPECT_EQ(e.id[14], '7');
  ASSERT_TRUE(e.occurred_at);
  EXPECT_EQ(e.occurred_at->nanos, 123'000'000);
  EXPECT_EQ(Instant::from_unix_seconds(e.occurred_at->seconds), *parse_rfc3339("2026-12-17T12:00:00Z"));
  EXPECT_EQ(e.organisation_id, "o1");
  EXPECT_EQ(e.workspace_id, "w1");
  EXPECT_EQ(e.workflow_run_id, "run-1");
  EXPECT_TRUE(e.agent_id.empty() && e.conversation_id.empty() && e.request_id.empty());
  ASSERT_TRUE(e.payload);
  EXPECT_EQ(e.payload->kind(), PayloadKind::folder_created);

  EXPECT_TRUE(build("u1").workflow_run_id.empty());
  const EventEnvelope a = build("u1");
  const EventEnvelope b = build("u1");
  EXPECT_LT(a.id, b.id);
  EXPECT_EQ(a.occurred_at, b.occurred_at);
}

// Guards the scope rules: nesting hides the outer context, leaving restores it, also on unwinding,
// and another thread sees nothing unless the context is carried over.
TEST(ActorContext, ScopesNestRestoreAndStayOnTheirThread) {
  EXPECT_FALSE(current_actor_context());
  with_actor_context({"outer", std::nullopt, std::nullopt, std::nullopt}, [] {
    with_actor_context({"inner", std::nullopt, std::nullopt, std::nullopt},
                       [] { EXPECT_EQ(current_actor_context()->actor_user_id, "inner"); });
    EXPECT_EQ(current_actor_context()->actor_user_id, "outer");
    try {
      with_actor_context({"thrower", std::nullopt, std::nullopt, std::nullopt},
                         []() -> int { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current_actor_context()->actor_user_id, "outer");

    std::optional<EventActorContext> seen_elsewhere;
    std::thread([&] { seen_elsewhere = current_actor_context(); }).join();
    EXPECT_FALSE(seen_elsewhere);
    const auto captured = current_actor_context();
    std::thread([&, captured] {
      ActorContextScope scope(captured);
      seen_elsewhere = current_actor_context();
    }).join();
    EXPECT_EQ(seen_elsewhere, captured);
  });
  EXPECT_FALSE(current_actor_context());
}

TEST(ActorContext, InheritsOnlyTheSameActorWithoutAKey) {
  EXPECT_FALSE(inherited_actor_context("u1", false));
  const EventActorContext app{"u1", std::nullopt, "a1", "s1"};
  ActorContextScope scope(app);
  EXPECT_EQ(inherited_actor_context("u1", false), app);
  EXPECT_FALSE(inherited_actor_context("u1", true));
  EXPECT_FALSE(inherited_actor_context("u2", false));
}

}  // namespace
}  // namespace ruk::events
