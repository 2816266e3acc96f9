// The HTTP edge of conversations: how the core's errors are answered, the detail's golden body,
// and the caller taken from a principal.
#include <gtest/gtest.h>

#include "ruk/api/http/conversations/conversation_call.hpp"
#include "ruk/core/conversations/conversation_views.hpp"

namespace ruk::api {
namespace {

using conversations::ConversationError;

TEST(ConversationCall, ErrorsKeepTheirOwnAnswer) {
  boost::json::object details;
  details["max"] = 20;
  const ApiError validation = api_error_of(
      ConversationError::validation("participants", "too_many", "participants must have at most 20 entries")
          .with_details(details));
  EXPECT_EQ(validation.status, 422);
  EXPECT_EQ(validation.code, "validation_failed");
  EXPECT_EQ(validation.field, "participants");
  EXPECT_EQ(validation.reason, "too_many");
  EXPECT_EQ(validation.details, boost::json::value(details));

  const ApiError busy = api_error_of(ConversationError::refusal(409, "chat_busy", "x"));
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.code, "chat_busy");

  const ApiError transient = api_error_of(ConversationError::from_store(store::StoreError::transient("busy")));
  EXPECT_TRUE(transient.is_transient());
  EXPECT_EQ(transient.status, 503);
  // The cause of an internal error never reaches the client.
  const ApiError internal = api_error_of(ConversationError::internal("row 7 is broken"));
  EXPECT_EQ(internal.status, 500);
  EXPECT_EQ(internal.message, "an internal error occurred");
}

// A detail without a running reply, a stream position or a mirror has exactly its three keys.
TEST(ConversationCall, DetailResponseIsTheApiForm) {
  conversations::ConversationDetail detail;
  detail.conversation.id = "c1";
  detail.conversation.workspace_id = "ws";
  detail.conversation.visibility = "workspace";
  detail.conversation.title = "Plans";
  detail.conversation.created_at = Instant::from_unix_seconds(1'700'000'000);
  detail.conversation.updated_at = Instant::from_unix_seconds(1'700'000'000);
  const Response response = conversation_detail_response(detail);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body.bytes(),
            R"({"conversation":{"created_at":"2023-11-14T22:13:20Z","id":"c1","pinned":false,"space_id":"ws",)"
            R"("title":"Plans","updated_at":"2023-11-14T22:13:20Z","visibility":"workspace","workspace_id":"ws"},)"
            R"("messages":[],"queue":{"items":[],"paused":false}})");
}

TEST(ConversationCall, ServiceIdentitiesActThroughTheirKey) {
  Principal principal;
  principal.user.id = "si1";
  principal.organisation.id = "org";
  principal.service_identity = ServiceIdentityDetails{"key-1", std::nullopt, std::nullopt};
  const auto caller = conversation_caller(principal);
  EXPECT_TRUE(caller.service_identity);
  EXPECT_EQ(caller.api_key_id, "key-1");
  EXPECT_EQ(caller.organisation_id(), "org");
  EXPECT_EQ(caller.actor(), (store::ActorRef{store::ActorType::kServiceIdentity, "si1"}));
}

}  // namespace
}  // namespace ruk::api
