// The chat integrations' store: claims, installations, links, requests, bindings, threads and
// inbound event marks.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/chat_store.hpp"
#include "ruk/core/store/outbox_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using ChatTest = MemoryStoreTest;

std::vector<OutboxEvent> one_event(std::string id) {
  OutboxEvent e;
  e.id = std::move(id);
  return {e};
}

std::size_t outbox_size(MemoryStore& store) {
  return store.locked([](LockedStore& held) { return held.outbox().events.size(); });
}

ChatInstallationRecord installation(std::string org, std::string id, std::string workspace = "T1") {
  ChatInstallationRecord r;
  r.organisation_id = std::move(org);
  r.id = std::move(id);
  r.platform = Platform::kSlack;
  r.platform_workspace_id = std::move(workspace);
  return r;
}

// The holder rule: free or same holder replaces, another holder is answered; release by holder only.
TEST_F(ChatTest, WorkspaceClaimsFollowTheHolderRule) {
  auto& chat = *stores.chat_store;
  EXPECT_FALSE(*chat.claim_platform_workspace("slack:T1", {"o1", "i1"}));
  EXPECT_FALSE(*chat.claim_platform_workspace("slack:T1", {"o2", "i1"}));
  EXPECT_EQ(**chat.claim_platform_workspace("slack:T1", {"o3", "i2"}), (PlatformWorkspaceClaim{"o2", "i1"}));
  ASSERT_TRUE(chat.release_platform_workspace("slack:T1", "i2"));
  ASSERT_TRUE(chat.release_platform_workspace("slack:none", "i1"));
  EXPECT_EQ(**chat.get_platform_workspace_claim("slack:T1"), (PlatformWorkspaceClaim{"o2", "i1"}));
  ASSERT_TRUE(chat.release_platform_workspace("slack:T1", "i1"));
  EXPECT_FALSE(*chat.get_platform_workspace_claim("slack:T1"));
}

// Installations: keyed per organisation, listed by id, updated under the lock with events only when kept.
TEST_F(ChatTest, InstallationsPutListAndUpdate) {
  auto& chat = *stores.chat_store;
  for (auto id : {"b", "a", "aa"}) ASSERT_TRUE(chat.put_installation(installation("o", id), {}));
  auto replaced = installation("o", "a");
  replaced.bot_user_id = "bot";
  ASSERT_TRUE(chat.put_installation(replaced, {}));
  ASSERT_TRUE(chat.put_installation(installation("o2", "a"), {}));
  auto listed = *chat.list_organisation_installations("o");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], replaced);
  EXPECT_EQ(listed[1].id, "aa");
  EXPECT_EQ(listed[2].id, "b");
  EXPECT_TRUE(chat.list_organisation_installations("none")->empty());

  auto dropped = *chat.update_installation("o", "a", [](ChatInstallationRecord& r) {
    r.scopes = {"x"};
    return false;
  }, one_event("e1"));
  EXPECT_EQ(dropped->scopes, std::vector<std::string>{"x"});
  EXPECT_EQ(**chat.get_installation_of_organisation("o", "a"), replaced);
  EXPECT_EQ(outbox_size(*store), 0u);

  auto kept = *chat.update_installation("o", "a", [](ChatInstallationRecord& r) {
    r.scopes = {"y"};
    return true;
  }, one_event("e2"));
  EXPECT_EQ(kept->updated_at, utc->now());
  EXPECT_EQ(**chat.get_installation_of_organisation("o", "a"), *kept);
  EXPECT_EQ(outbox_size(*store), 1u);
  EXPECT_FALSE(*chat.update_installation("o", "missing", [](ChatInstallationRecord&) { return true; }, one_event("e3")));
  EXPECT_EQ(outbox_size(*store), 1u);
}

// The Teams app version: events always recorded, an absent version changes nothing.
TEST_F(ChatTest, TeamsAppVersion) {
  auto& chat = *stores.chat_store;
  EXPECT_FALSE(*chat.set_teams_app_version("o", "i", "1.0", one_event("e1")));
  EXPECT_EQ(outbox_size(*store), 1u);
  ASSERT_TRUE(chat.put_installation(installation("o", "i"), {}));
  utc->advance(std::chrono::seconds(5));
  EXPECT_TRUE(*chat.set_teams_app_version("o", "i", "1.0", {}));
  auto stored = **chat.get_installation_of_organisation("o", "i");
  EXPECT_EQ(stored.teams_app_version, "1.0");
  EXPECT_EQ(stored.updated_at, utc->now());
  utc->advance(std::chrono::seconds(5));
  EXPECT_TRUE(*chat.set_teams_app_version("o", "i", std::nullopt, {}));
  EXPECT_EQ(**chat.get_installation_of_organisation("o", "i"), stored);
}

// Deleting an installation frees only its own claim and leaves links and bindings.
TEST_F(ChatTest, DeleteInstallationReleasesItsClaimOnly) {
  auto& chat = *stores.chat_store;
  ASSERT_FALSE(*chat.claim_platform_workspace("slack:T1", {"o", "gone"}));
  ChatLinkRecord link;
  link.organisation_id = "o";
  link.id = "l";
  ASSERT_TRUE(chat.put_user_link(link, {}));
  ASSERT_TRUE(chat.delete_installation(installation("o", "gone"), one_event("e")));
  EXPECT_FALSE(*chat.get_platform_workspace_claim("slack:T1"));
  EXPECT_EQ(outbox_size(*store), 1u);
  EXPECT_EQ(chat.list_user_links("o")->size(), 1u);

  ASSERT_FALSE(*chat.claim_platform_workspace("slack:T1", {"o", "other"}));
  ASSERT_TRUE(chat.delete_installation(installation("o", "gone"), {}));
  EXPECT_TRUE(chat.get_platform_workspace_claim("slack:T1")->has_value());
}

ChatLinkRecord link(std::string id, std::string user) {
  ChatLinkRecord l;
  l.organisation_id = "o";
  l.id = std::move(id);
  l.user_id = std::move(user);
  l.platform = Platform::kTeams;
  l.platform_workspace_id = "tenant";
  l.platform_user_id = "pu";
  return l;
}

// Links: one account per link claim; deleting a link frees only its own claim.
TEST_F(ChatTest, LinksAndUserClaims) {
  auto& chat = *stores.chat_store;
  const std::string key = platform_key(Platform::kTeams, "tenant", "pu");
  EXPECT_EQ(key, "teams:tenant:pu");
  EXPECT_FALSE(*chat.claim_platform_user(key, {"o", "l1", "u"}));
  EXPECT_EQ(chat.claim_platform_user(key, {"o", "l2", "v"})->value().link_id, "l1");
  for (auto [id, user] : {std::pair{"b", "u"}, {"a", "u"}, {"c", "v"}}) ASSERT_TRUE(chat.put_user_link(link(id, user), {}));
  auto mine = *chat.list_links_of_user("o", "u");
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].id, "a");
  EXPECT_EQ(mine[1].id, "b");
  EXPECT_TRUE(chat.list_links_of_user("o", "nobody")->empty());

  ASSERT_TRUE(chat.delete_user_link(link("b", "u"), one_event("e")));  // claim held by l1 stays
  EXPECT_TRUE(chat.get_platform_user_claim(key)->has_value());
  EXPECT_FALSE(*chat.get_user_link("o", "b"));
  ASSERT_TRUE(chat.delete_user_link(link("l1", "u"), {}));  // no such link, but it holds the claim
  EXPECT_FALSE(*chat.get_platform_user_claim(key));
  EXPECT_FALSE(*chat.claim_platform_user(key, {"o", "l2", "v"}));
}

// A request is marked used once; the mark survives a re-put and never precedes the request.
TEST_F(ChatTest, RequestsAreUsedOnce) {
  auto& chat = *stores.chat_store;
  ChatRequestRecord request;
  request.id = "hash";
  EXPECT_FALSE(*chat.mark_chat_request_used("hash"));
  ASSERT_TRUE(chat.put_chat_request(request));
  EXPECT_FALSE((*chat.get_chat_request("hash"))->used);
  EXPECT_TRUE(*chat.mark_chat_request_used("hash"));
  EXPECT_FALSE(*chat.mark_chat_request_used("hash"));
  ASSERT_TRUE(chat.put_chat_request(request));
  EXPECT_TRUE((*chat.get_chat_request("hash"))->used);

  request.id = "pre-used";
  request.used = true;
  ASSERT_TRUE(chat.put_chat_request(request));
  EXPECT_TRUE((*chat.get_chat_request("pre-used"))->used);
  EXPECT_FALSE(*chat.get_chat_request("none"));
}

// Platform user records and link cut-offs.
TEST_F(ChatTest, PlatformUserRecordsAndCutoffs) {
  auto& chat = *stores.chat_store;
  ChatPlatformUserRecord record;
  record.installation_id = "i";
  record.platform_user_id = "p";
  record.text_a = "x";
  ASSERT_TRUE(chat.put_platform_user_record(record));
  EXPECT_EQ(**chat.get_platform_user_record("i", "p"), record);
  ASSERT_TRUE(chat.delete_platform_user_record("i", "p"));
  ASSERT_TRUE(chat.delete_platform_user_record("i", "p"));
  EXPECT_FALSE(*chat.get_platform_user_record("i", "p"));

  ASSERT_TRUE(chat.set_user_link_cutoff("o", "u", at_ms(20)));
  ASSERT_TRUE(chat.set_user_link_cutoff("o", "u", at_ms(10)));
  ASSERT_TRUE(chat.set_user_link_cutoff("o2", "u", at_ms(30)));
  EXPECT_EQ(*chat.get_user_link_cutoff("o", "u"), at_ms(10));
  EXPECT_EQ(*chat.get_user_link_cutoff("o2", "u"), at_ms(30));
  EXPECT_FALSE(*chat.get_user_link_cutoff("o", "v"));
}

// Bindings: per organisation by id, channel claims freed only by their binding, events always.
TEST_F(ChatTest, BindingsAndChannelClaims) {
  auto& chat = *stores.chat_store;
  ChatBindingRecord binding;
  binding.organisation_id = "o";
  binding.platform_workspace_id = "T1";
  binding.channel_id = "C1";
  const std::string key = platform_key(Platform::kSlack, "T1", "C1");
  EXPECT_FALSE(*chat.claim_platform_channel(key, {"o", "b1", "w1"}));
  EXPECT_EQ(chat.claim_platform_channel(key, {"o", "b2", "w2"})->value().binding_id, "b1");
  for (auto [id, space] : {std::pair{"b2", "w2"}, {"b1", "w1"}}) {
    binding.id = id;
    binding.workspace_id = space;
    ASSERT_TRUE(chat.put_channel_binding(binding, {}));
  }
  auto listed = *chat.list_channel_bindings("o");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "b1");
  binding.id = "b2";
  ASSERT_TRUE(chat.delete_channel_binding(binding, one_event("e1")));
  EXPECT_TRUE(chat.get_platform_channel_claim(key)->has_value());
  binding.id = "b1";
  ASSERT_TRUE(chat.delete_channel_binding(binding, {}));
  ASSERT_TRUE(chat.delete_channel_binding(binding, one_event("e2")));
  EXPECT_FALSE(*chat.get_platform_channel_claim(key));
  EXPECT_TRUE(chat.list_channel_bindings("o")->empty());
  EXPECT_EQ(outbox_size(*store), 2u);
}

// Thread claims go to the first writer; inbound keys are recorded once, byte for byte.
TEST_F(ChatTest, ThreadClaimsAndInboundEvents) {
  auto& chat = *stores.chat_store;
  PlatformThreadClaim first{"slack:T:C:1", "a", "b", "c"};
  PlatformThreadClaim second{"slack:T:C:1", "x", "y", "z"};
  EXPECT_EQ(*chat.claim_platform_thread(first), first);
  EXPECT_EQ(*chat.claim_platform_thread(second), first);
  EXPECT_EQ(**chat.get_platform_thread_claim("slack:T:C:1"), first);
  EXPECT_EQ(*chat.claim_platform_thread(PlatformThreadClaim{"slack:T:C:", "n", "", ""}),
            (PlatformThreadClaim{"slack:T:C:", "n", "", ""}));

  EXPECT_FALSE(*chat.has_inbound_event("E1"));
  EXPECT_TRUE(*chat.record_inbound_event("E1"));
  EXPECT_FALSE(*chat.record_inbound_event("E1"));
  EXPECT_TRUE(*chat.has_inbound_event("E1"));
  EXPECT_TRUE(*chat.record_inbound_event("e1"));
}

}  // namespace
}  // namespace ruk::store::memory::testing
