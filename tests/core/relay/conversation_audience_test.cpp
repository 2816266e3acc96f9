#include "ruk/core/relay/conversation_audience.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace ruk::relay {
namespace {

using Audience = ConversationAudience;

TEST(ConversationAudience, ClassifiesByContainerThenActiveCount) {
  const std::vector<AudienceParticipant> three_active = {
      {"u1", "user", "active"}, {"u2", "user", ""}, {"a1", "agent", "active"}};
  const std::vector<AudienceParticipant> two_active_five_gone = {
      {"u1", "user", "active"}, {"a1", "agent", "active"}, {"u2", "user", "left"},   {"u3", "user", "removed"},
      {"u4", "user", "revoked"}, {"u5", "user", "left"},    {"u6", "user", "left"}};
  const std::vector<AudienceParticipant> one = {{"u1", "user", "active"}};

  EXPECT_EQ(conversation_audience({0, three_active}), Audience::kGroup);
  EXPECT_EQ(conversation_audience({0, two_active_five_gone}), Audience::kDirect);
  EXPECT_EQ(conversation_audience({0, {}}), Audience::kDirect);
  EXPECT_EQ(conversation_audience({1, one}), Audience::kWorkspace);
  EXPECT_EQ(conversation_audience({2, three_active}), Audience::kChannel);
}

TEST(ConversationAudience, DirectCounterpartIsTheFirstOtherActiveEntry) {
  const std::vector<AudienceParticipant> with_agent = {
      {"me", "user", "active"}, {"gone", "user", "left"}, {"bot", "agent", "active"}};
  EXPECT_EQ(direct_counterpart(Audience::kDirect, with_agent, "me"), "agent:bot");
  EXPECT_EQ(direct_counterpart(Audience::kDirect, with_agent, "stranger"), "user:me");

  const std::vector<AudienceParticipant> only_me = {{"me", "user", "active"}};
  EXPECT_EQ(direct_counterpart(Audience::kDirect, only_me, "me"), std::nullopt);

  // An agent whose id equals the viewer's is still someone else.
  const std::vector<AudienceParticipant> same_id = {{"me", "user", ""}, {"me", "agent", ""}};
  EXPECT_EQ(direct_counterpart(Audience::kDirect, same_id, "me"), "agent:me");

  const std::vector<AudienceParticipant> pair = {{"me", "user", "active"}, {"you", "user", "active"}};
  for (Audience other : {Audience::kGroup, Audience::kWorkspace, Audience::kChannel}) {
    EXPECT_EQ(direct_counterpart(other, pair, "me"), std::nullopt);
  }
}

}  // namespace
}  // namespace ruk::relay
