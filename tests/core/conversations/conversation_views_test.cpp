// The API forms of the conversation views: which keys an empty list or an unset value writes,
// the space alias, and the queue of waiting messages.
#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/conversations/conversation_views.hpp"

namespace ruk::conversations {
namespace {

const Instant kT0 = Instant::from_unix_seconds(1'700'000'000);

const boost::json::object& object_of(const boost::json::value& value) { return value.as_object(); }

ConversationView view() {
  ConversationView v;
  v.id = "c1";
  v.workspace_id = "ws";
  v.visibility = "workspace";
  v.title = "Plans";
  v.created_at = kT0;
  v.updated_at = kT0;
  return v;
}

// An empty list is written as []; an unset one is left out, so clients can tell "none" from "not
// told".
TEST(ConversationViews, EmptyListsAreWrittenUnsetOnesAreNot) {
  ConversationView unset = view();
  const auto plain = conversation_view_to_value(unset);
  EXPECT_EQ(object_of(plain).at("space_id"), object_of(plain).at("workspace_id"));
  EXPECT_EQ(object_of(plain).at("visibility"), "workspace");
  EXPECT_FALSE(object_of(plain).contains("participant_keys"));
  EXPECT_FALSE(object_of(plain).contains("latest_replies"));

  ConversationView empty = view();
  empty.participant_keys = std::vector<std::string>{};
  empty.latest_replies = std::vector<ReplyPreview>{};
  const auto with_empty = conversation_view_to_value(empty);
  EXPECT_EQ(json::write(object_of(with_empty).at("participant_keys")), "[]");
  EXPECT_EQ(json::write(object_of(with_empty).at("latest_replies")), "[]");
}

TEST(ConversationViews, ReplyPreviewMarksOnlyACutText) {
  ReplyPreview preview;
  preview.message_id = "m1";
  preview.created_at = kT0;
  preview.excerpt = "short";
  preview.text = "short";
  EXPECT_FALSE(object_of(reply_preview_to_value(preview)).contains("text_cut"));
  preview.text_cut = true;
  EXPECT_EQ(object_of(reply_preview_to_value(preview)).at("text_cut"), true);
}

TEST(ConversationViews, QueueWritesItsItemsAndPauseState) {
  EXPECT_EQ(json::write(queue_state_to_value(QueueState{})), R"({"items":[],"paused":false})");

  store::QueuedMessageRecord waiting;
  waiting.id = "q1";
  waiting.organisation_id = "org";
  waiting.conversation_id = "c1";
  waiting.author_id = "ann";
  waiting.text = "next";
  const auto item = queued_message_to_value(waiting);
  EXPECT_EQ(json::write(object_of(item).at("attachments")), "[]");
  EXPECT_FALSE(object_of(item).contains("mentions"));

  QueueState paused;
  paused.items = {waiting};
  paused.paused = true;
  paused.paused_reason = store::QueuePauseReason::kFailed;
  const auto state = queue_state_to_value(paused);
  EXPECT_EQ(object_of(state).at("paused_reason"), "failed");
  EXPECT_EQ(object_of(state).at("items").as_array().size(), 1u);
}

}  // namespace
}  // namespace ruk::conversations
