// The conversations core inside the Local organisation on a real data directory: the owner's
// message in their default space passes the space guard, claims the conversation's run, is stored
// and queues its "agent.turn" job with the real worker running; once that turn has ended, the next
// message takes the chat over at once, after a restart too.
#include <gtest/gtest.h>

#include "local_test_support.hpp"
#include "ruk/api/http/conversations/conversation_call.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_guards.hpp"
#include "ruk/core/conversations/conversation_runs.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/local/space_services.hpp"

namespace ruk::local {
namespace {

using testing::options_for;
using testing::TempDir;

class LocalConversationTest : public ::testing::Test {
 protected:
  std::shared_ptr<LocalOrganisation> start() {
    auto org = open_local_organisation(options_for(dir_.path() / "local"));
    EXPECT_TRUE(org.has_value()) << (org ? "" : org.error().text());
    return org ? *org : nullptr;
  }

  static conversations::ConversationServices services_of(const LocalOrganisation& org) {
    auto spaces = std::make_shared<const domain::SpaceServices>(
        local_space_services(*org.services(), std::make_shared<SystemClock>()));
    return api::conversation_services(*org.services(), std::move(spaces));
  }

  static conversations::Caller owner_of(const LocalOrganisation& org) {
    const auto& stores = org.services()->core.stores;
    auto user = stores.user_store->get_user(org.owner().organisation_id, org.owner().user_id);
    EXPECT_TRUE(user.has_value() && user->has_value());
    return conversations::Caller{**user, false, std::nullopt};
  }

  TempDir dir_;
};

TEST_F(LocalConversationTest, AMessageClaimsTheRunAndQueuesItsTurn) {
  std::string run_id;
  const std::string conversation_id = "conv-1";
  {
    auto org = start();
    ASSERT_TRUE(org);
    const auto& owner = org->owner();
    const auto& stores = org->services()->core.stores;
    const auto services = services_of(*org);
    const auto caller = owner_of(*org);

    store::ConversationRecord record;
    record.id = conversation_id;
    record.organisation_id = owner.organisation_id;
    record.user_id = owner.user_id;
    record.workspace_id = owner.default_space_id;
    record.title = "Plans";
    record.created_at = services.now();
    record.updated_at = services.now();
    ASSERT_TRUE(stores.conversation_store->put_conversation(record, {}).has_value());

    // The guard of posting passes through the spaces' own guard for the owner's default space;
    // another space's path does not reach the conversation.
    auto guarded = conversations::require_conversation_participant(services, caller, owner.default_space_id,
                                                                   conversation_id);
    ASSERT_TRUE(guarded.has_value()) << guarded.error().message;
    auto elsewhere = conversations::require_conversation(services, caller, "no-such-space", conversation_id);
    ASSERT_FALSE(elsewhere.has_value());
    EXPECT_EQ(elsewhere.error().status, 404);

    conversations::ChatMessage message;
    message.id = "m1";
    message.role = conversations::ChatRole::kUser;
    message.parts = {conversations::TextPart{"hello"}};
    message.created_at = services.now();

    auto claim = conversations::wait_for_run_to_finish(services, *guarded, new_uuid_v7_string(), "client-m1");
    ASSERT_TRUE(claim.has_value()) << claim.error().message;
    run_id = claim->run_id();
    ASSERT_TRUE(conversations::append_conversation_message(services, *guarded, message, {}).has_value());
    ASSERT_TRUE(conversations::confirm_conversation_run(services, *guarded, run_id).has_value());
    auto queued = conversations::queue_agent_turn(
        services, caller, *guarded,
        conversations::TurnRequest{.model = "m", .run_id = run_id, .in_reply_to = message.id});
    ASSERT_TRUE(queued.has_value()) << queued.error().message;
    claim->keep();
    EXPECT_EQ(queued->job_id, run_id);
    auto job = stores.job_store->get_job(run_id);
    ASSERT_TRUE(job.has_value() && job->has_value());
    EXPECT_EQ((*job)->job_type, "agent.turn");
    EXPECT_EQ((*job)->resource_id, conversation_id);
    auto payload_json = json::parse((*job)->payload);
    ASSERT_TRUE(payload_json.has_value());
    auto payload = jobs::decode_agent_turn(*payload_json);
    ASSERT_TRUE(payload.has_value()) << payload.error();
    EXPECT_EQ(payload->conversation_id, conversation_id);
  }

  // The message is on disk; the turn has ended (this build runs no agent turns, and a restart ends
  // any still open as interrupted), so it no longer holds the chat and the next message claims
  // the run at once.
  auto org = start();
  ASSERT_TRUE(org);
  const auto& owner = org->owner();
  const auto& stores = org->services()->core.stores;
  auto job = stores.job_store->get_job(run_id);
  ASSERT_TRUE(job.has_value() && job->has_value());
  EXPECT_EQ((*job)->status, store::JobStatus::kFailed);

  auto rows = stores.conversation_store->list_messages(owner.organisation_id, conversation_id);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().seq, 0);
  auto read = conversations::parse_chat_message(rows->front().chat_json);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->id, "m1");
  auto stored = stores.conversation_store->get_conversation(owner.organisation_id, conversation_id);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->message_count, 1);

  auto services = services_of(*org);
  services.pacing.sleep = [](std::chrono::milliseconds, std::stop_token) -> bool {
    ADD_FAILURE() << "an ended turn is taken over without waiting";
    return true;
  };
  auto next = conversations::wait_for_run_to_finish(services, **stored, new_uuid_v7_string(), "client-m2");
  ASSERT_TRUE(next.has_value()) << next.error().message;
  EXPECT_NE(next->run_id(), run_id);
}

}  // namespace
}  // namespace ruk::local
