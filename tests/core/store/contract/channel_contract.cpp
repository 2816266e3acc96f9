// Contract of ChannelStore: names unique per space by name key, members, and the activity index
// of a channel's conversations.
#include "contract/contract_base.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/codec/body_codec.hpp"

namespace ruk::store::testing {

class ChannelContract : public StoreContract {
 protected:
  ChannelStore& channels() { return *stores().channel_store; }
  ChannelRecord channel(const std::string& id, const std::string& name, const std::string& ws = "w") {
    ChannelRecord c;
    c.organisation_id = "o";
    c.workspace_id = ws;
    c.id = id;
    c.name = name;
    c.created_by = ActorRef{ActorType::kUser, "u"};
    c.created_at = now();
    c.updated_at = now();
    return c;
  }
  ChannelMemberRecord member(const std::string& channel_id, const std::string& user,
                             std::optional<NotifyLevel> notify = std::nullopt) {
    return ChannelMemberRecord{"o", "w", channel_id, user, std::nullopt, now(), notify};
  }
};

// Guards a lost read-modify-write race and a deleted channel: neither writes, neither publishes.
TEST_P(ChannelContract, UpdatesNeedTheStoredRowAndItsVersion) {
  using U = UpdateChannelOutcome::Kind;
  auto& s = channels();
  ChannelRecord stored = channel("c1", "Sales");
  stored.updated_at = Instant::from_unix_seconds(100);
  ASSERT_EQ(s.create_channel(stored, {}, {}).value().kind, CreateChannelOutcome::Kind::kCreated);
  const OutboxEvent events[] = {make_event("late")};

  ChannelRecord change = stored;
  change.name = "Deals";
  change.updated_at = Instant::from_unix_seconds(200);
  EXPECT_EQ(s.update_channel(change, "Sales", events, Instant::from_unix_seconds(99)).value().kind, U::kChanged);
  EXPECT_EQ(s.update_channel(channel("gone", "Gone"), "Gone", events).value().kind, U::kMissing);
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_EQ(s.get_channel("o", "c1").value()->name, "Sales");
  EXPECT_FALSE(s.get_channel("o", "gone").value());

  EXPECT_EQ(s.update_channel(change, "Sales", {}, Instant::from_unix_seconds(100)).value().kind, U::kUpdated);
  EXPECT_EQ(s.get_channel("o", "c1").value()->name, "Deals");
}

TEST_P(ChannelContract, NamesAreUniquePerSpace) {
  using C = CreateChannelOutcome::Kind;
  auto& s = channels();
  const ChannelMemberRecord members[] = {member("c1", "b"), member("c1", "a", NotifyLevel::kNewPosts)};
  EXPECT_EQ(s.create_channel(channel("c1", "Caf\xC3\xA9"), members, {}).value().kind, C::kCreated);
  const OutboxEvent events[] = {make_event("nope")};
  auto taken = s.create_channel(channel("c2", "CAFE\xCC\x81"), {}, events).value();
  EXPECT_EQ(taken, (CreateChannelOutcome{C::kNameTaken, "c1"}));
  EXPECT_EQ(s.create_channel(channel("c1", "Other"), {}, events).value().kind, C::kAlreadyExists);
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_EQ(s.create_channel(channel("c3", "caf\xC3\xA9", "w2"), {}, {}).value().kind, C::kCreated);

  EXPECT_EQ(s.update_channel(channel("c1", "CAF\xC3\x89"), "Caf\xC3\xA9", {}).value().kind,
            UpdateChannelOutcome::Kind::kUpdated);
  ASSERT_EQ(s.create_channel(channel("c4", "Design"), {}, {}).value().kind, C::kCreated);
  EXPECT_EQ(s.update_channel(channel("c4", "caf\xC3\xA9"), "Design", {}).value(),
            (UpdateChannelOutcome{UpdateChannelOutcome::Kind::kNameTaken, "c1"}));
  EXPECT_EQ(s.get_channel("o", "c4").value()->name, "Design");
  EXPECT_EQ(s.list_channels("o", "w").value().size(), 2u);

  auto listed = s.list_channel_members("o", "c1").value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].notify, NotifyLevel::kNewPosts);
  EXPECT_EQ(s.list_user_channels("o", "w", "a").value(), std::vector<std::string>{"c1"});
  ASSERT_TRUE(s.remove_channel_member(member("c1", "a"), {}).has_value());
  EXPECT_FALSE(s.get_channel_member("o", "c1", "a").value().has_value());
  ASSERT_TRUE(s.put_channel_member(std::span(members, 1), {}).has_value());

  ASSERT_TRUE(s.touch_channel_conversation("o", "c1", "t1", now(), std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(s.delete_channel(channel("c1", "x"), {}).has_value());
  EXPECT_FALSE(s.get_channel("o", "c1").value().has_value());
  EXPECT_TRUE(s.list_channel_members("o", "c1").value().empty());
  EXPECT_TRUE(s.list_channel_conversations("o", "c1", PageRequest{}).value().items.empty());
  EXPECT_EQ(s.create_channel(channel("c5", "caf\xC3\xA9"), {}, {}).value().kind, C::kCreated);
}

TEST_P(ChannelContract, ActivityMovesForwardByTheInterval) {
  auto& s = channels();
  const Instant t = now();
  const Ttl ten = std::chrono::seconds(10);
  auto last = [&](const std::string& channel) -> std::optional<Instant> {
    auto page = s.list_channel_conversations("o", channel, PageRequest{std::nullopt, 10}).value();
    if (page.items.empty()) return std::nullopt;
    return page.items[0].last_message_at;
  };
  ASSERT_TRUE(s.touch_channel_conversation("o", "c1", "t", t, ten).has_value());
  ASSERT_TRUE(s.touch_channel_conversation("o", "c1", "t", t.plus(std::chrono::seconds(5)), ten).has_value());
  EXPECT_EQ(last("c1"), t);
  ASSERT_TRUE(s.touch_channel_conversation("o", "c1", "t", t.minus(std::chrono::seconds(60)), ten).has_value());
  EXPECT_EQ(last("c1"), t);
  ASSERT_TRUE(s.touch_channel_conversation("o", "c1", "t", t.plus(std::chrono::seconds(10)), ten).has_value());
  EXPECT_EQ(last("c1"), t.plus(std::chrono::seconds(10)));
  ASSERT_TRUE(s.touch_channel_conversation("o", "c2", "t", t, ten).has_value());  // moves to another channel
  EXPECT_FALSE(last("c1").has_value());
  EXPECT_EQ(last("c2"), t);
  ASSERT_TRUE(s.remove_channel_conversation("o", "t").has_value());
  EXPECT_FALSE(last("c2").has_value());
}

TEST_P(ChannelContract, MemberNotifyLevelsUseTheTwoKeyForm) {
  const ChannelMemberRecord m{"o", "w", "c", "u", std::nullopt, Instant{}, NotifyLevel::kNewPosts};
  const std::string body = write_body(m);
  EXPECT_NE(body.find(R"("notify":"mentions","notify_new_posts":true)"), std::string::npos);
  EXPECT_EQ(read_body<ChannelMemberRecord>(body).value(), m);
  auto all_but_new = read_body<ChannelMemberRecord>(
      R"({"organisation_id":"o","workspace_id":"w","channel_id":"c","user_id":"u","joined_at":"2025-01-01T00:00:00Z",)"
      R"("notify":"all","notify_new_posts":true})");
  EXPECT_EQ(all_but_new.value().notify, NotifyLevel::kNewPosts);
  auto channel = read_body<ChannelRecord>(
      R"({"organisation_id":"o","workspace_id":"w","id":"c","name":"n","created_by":{"type":"user","id":"u"},)"
      R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z","is_default":true})");
  ASSERT_TRUE(channel.has_value());
  EXPECT_EQ(channel->membership, ChannelMembership::kOpen);
  EXPECT_TRUE(channel->purpose.empty());
  EXPECT_FALSE(read_body<ChannelRecord>(
                   R"({"organisation_id":"o","workspace_id":"w","id":"c","name":"n","purpose":null,)"
                   R"("created_by":{"type":"user","id":"u"},"created_at":"2025-01-01T00:00:00Z",)"
                   R"("updated_at":"2025-01-01T00:00:00Z"})")
                   .has_value());
}

RUK_STORE_CONTRACT(ChannelContract);

}  // namespace ruk::store::testing
