// A space's live hints through the bridge, from the Local organisation itself: a real stream of
// server-sent events without ids that ends with "revoked" once the caller can no longer read the
// space.
#include <gtest/gtest.h>

#include "ruk/api/http/app_state.hpp"
#include "ruk/core/events/live_event_bus.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "shell_test_support.hpp"

namespace ruk::shell {
namespace {

using testing::RecordingSink;
using testing::ShellWorld;

// Chunks of the answer so far, joined.
std::string body_of(RecordingSink& sink) {
  std::string out;
  for (const auto& m : sink.messages())
    if (m.chunk) out += m.text;
  return out;
}

TEST(SpaceEventsThroughTheBridge, HintsPassUntilAccessIsLost) {
  ShellWorld world;
  auto started = world.local->ensure_local_started();
  ASSERT_TRUE(started) << started.error();
  auto org = *started;
  const auto& core = org->services()->core;
  const std::string organisation_id = org->owner().organisation_id;
  const std::string space_id = org->owner().default_space_id;

  LocalBridge bridge(*world.local);
  auto sink = std::make_shared<RecordingSink>();
  // A resume header changes nothing: the stream starts from now.
  auto id = bridge.request({"GET", "/v1/organisations/" + organisation_id + "/spaces/" + space_id + "/events",
                            {{"Last-Event-ID", "41"}}, false},
                           sink);
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(sink->await_messages(1));
  auto head = sink->head();
  ASSERT_EQ(head.at("status"), 200) << boost::json::serialize(head);
  EXPECT_NE(boost::json::serialize(head.at("headers")).find("text/event-stream"), std::string::npos);

  // The subscription exists once the head is out; a hint of another space never arrives.
  core.live->publish_subject(organisation_id, "another-space", events::LiveHintKind::entries);
  core.live->publish_subject(organisation_id, space_id, events::LiveHintKind::entries);
  ASSERT_TRUE(sink->await_messages(2));
  EXPECT_EQ(body_of(*sink), "event: entries\ndata: {}\n\n");

  // The owner leaves the space: the next "members" hint finds them without access.
  ASSERT_TRUE(core.stores.workspace_store->remove_member(organisation_id, space_id, org->owner().user_id, {}));
  core.live->publish_subject(organisation_id, space_id, events::LiveHintKind::members);
  ASSERT_TRUE(sink->await_finish());
  EXPECT_EQ(body_of(*sink), "event: entries\ndata: {}\n\nevent: revoked\ndata: {}\n\n");
  EXPECT_EQ(body_of(*sink).find("id:"), std::string::npos);
  EXPECT_TRUE(sink->messages().back().text.starts_with(R"({"event":"end")"));
}

// Real changes reach the stream through the event relay: archiving the space is a "workspace"
// hint; the owner leaving it is a "members" hint that finds them without access.
TEST(SpaceEventsThroughTheBridge, ChangesOfTheSpaceArriveAsHints) {
  ShellWorld world;
  auto started = world.local->ensure_local_started();
  ASSERT_TRUE(started) << started.error();
  auto org = *started;
  LocalBridge bridge(*world.local);
  const std::string spaces = "/v1/organisations/" + org->owner().organisation_id + "/spaces";
  auto call = [&](std::string method, std::string path, std::string body = {}) {
    auto sink = std::make_shared<RecordingSink>();
    auto id = bridge.request({std::move(method), std::move(path), {{"content-type", "application/json"}}, !body.empty()},
                             sink);
    EXPECT_TRUE(id);
    if (id && !body.empty()) {
      EXPECT_TRUE(bridge.body(std::to_string(*id), std::move(body)));
      bridge.end(*id);
    }
    EXPECT_TRUE(sink->await_finish());
    return sink;
  };
  auto created = call("POST", spaces, R"({"name":"Live"})");
  ASSERT_EQ(created->head().at("status"), 201) << body_of(*created);
  const std::string space_id(boost::json::parse(body_of(*created)).at("id").as_string());

  auto stream = std::make_shared<RecordingSink>();
  ASSERT_TRUE(bridge.request({"GET", spaces + "/" + space_id + "/events", {}, false}, stream));
  ASSERT_TRUE(stream->await_messages(1));
  ASSERT_EQ(stream->head().at("status"), 200);

  // The creation's own hints may still arrive first; the archive's follows them. The relay hands
  // on events of different shards in no set order, so the test waits for it before going on.
  EXPECT_EQ(call("POST", spaces + "/" + space_id + "/archive")->head().at("status"), 200);
  for (std::size_t seen = 2; body_of(*stream).find("event: workspace\n") == std::string::npos; ++seen) {
    ASSERT_TRUE(stream->await_messages(seen)) << body_of(*stream);
  }

  EXPECT_EQ(call("DELETE", spaces + "/" + space_id + "/members/" + org->owner().user_id)->head().at("status"), 204);
  ASSERT_TRUE(stream->await_finish());
  EXPECT_TRUE(body_of(*stream).ends_with("event: revoked\ndata: {}\n\n")) << body_of(*stream);
}

}  // namespace
}  // namespace ruk::shell
