// The Local organisation runs an "agent.turn" job through its worker on the model client slot:
// against the fake provider, the reply is stored under the run's id and the run's events reach the
// job's event stream; without a client, turns are held back.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "fake_provider.hpp"
#include "local_test_support.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/agent/messages_client.hpp"
#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/local/local_organisation.hpp"

namespace ruk::local {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;

TEST(LocalAgentTurns, ATurnJobAnswersThroughTheModelClientSlot) {
  testing::TempDir dir;
  fake_provider::FakeProvider provider;
  provider.script(fake_provider::tool_use_reply("toolu_1", "list_files", "{}", "Looking."));
  provider.script(fake_provider::text_reply(std::vector<std::string>{"Nothing ", "yet."}));

  auto options = testing::options_for(dir.path() / "local");
  options.model_client = std::make_shared<agent::MessagesClient>(
      "sk-test", provider.base_url(), agent::ProviderHttpSettings{},
      [](std::chrono::nanoseconds, std::stop_token) { return true; });
  auto opened = open_local_organisation(std::move(options));
  ASSERT_TRUE(opened) << opened.error().text();
  auto org = *opened;
  const auto& core = org->services()->core;
  const std::string organisation_id = org->owner().organisation_id;

  store::ConversationRecord conversation;
  conversation.id = "conv-1";
  conversation.organisation_id = organisation_id;
  conversation.user_id = org->owner().user_id;
  conversation.title = "Files";
  conversation.workspace_id = org->owner().default_space_id;
  ASSERT_TRUE(core.stores.conversation_store->insert_conversation(conversation));
  store::StoredMessage question{"msg-1", 0, Instant::from_unix_seconds(1'700'000'000),
                                R"({"id":"msg-1","role":"user","parts":[{"type":"text","text":"What is here?"}],"created_at":"2023-11-14T22:13:20Z"})",
                                R"([{"role":"user","content":[{"type":"text","text":"What is here?"}]}])"};
  ASSERT_TRUE(core.stores.conversation_store->append_message(organisation_id, conversation.id, question));

  jobs::AgentTurnPayload payload;
  payload.organisation_id = organisation_id;
  payload.user_id = org->owner().user_id;
  payload.conversation_id = conversation.id;
  payload.model = org->services()->config().default_model;
  jobs::EnqueueOptions enqueue;
  enqueue.organisation_id = organisation_id;
  enqueue.resource_id = conversation.id;
  auto queued = jobs::enqueue_job(*core.jobs, "agent.turn", jobs::to_json(payload), enqueue);
  ASSERT_TRUE(queued) << queued.error().message;

  auto finished = jobs::wait_for_job(*core.jobs, queued->id, 60s, 10ms);
  ASSERT_TRUE(finished && *finished);
  EXPECT_EQ((*finished)->status, store::JobStatus::kSucceeded);

  const auto rows = core.stores.conversation_store->list_messages(organisation_id, conversation.id).value();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[1].id, queued->id);
  const auto reply = json::parse(rows[1].chat_json).value();
  EXPECT_EQ(reply.at("parts").at(1).at("name"), "list_files");
  EXPECT_EQ(reply.at("parts").at(2).at("text"), "Nothing yet.");
  ASSERT_EQ(provider.requests().size(), 2U);

  auto events = jobs::follow_job_events(*core.jobs, queued->id, 0);
  ASSERT_TRUE(events);
  std::stop_source replay_only;
  replay_only.request_stop();
  std::vector<std::string> names;
  while (auto event = (*events)->next(replay_only.get_token())) {
    if (*event && (*event)->name != "job.status") names.push_back((*event)->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"message_start", "text_delta", "tool_call", "tool_result", "text_delta",
                                             "text_delta", "done"}));
}

}  // namespace
}  // namespace ruk::local
