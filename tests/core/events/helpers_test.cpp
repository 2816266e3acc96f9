// The small helpers around events: API scope names, client networks, principal actors, hint targets.
#include <gtest/gtest.h>

#include "ruk/core/events/api_scope.hpp"
#include "ruk/core/events/client_network.hpp"
#include "ruk/core/events/live_hint.hpp"
#include "ruk/core/events/principal_actor.hpp"

namespace ruk::events {
namespace {

TEST(ApiScopes, ReadsNamesExactly) {
  const std::vector<std::string> names = {"files:read", "files:admin", "files:read", "records:write"};
  EXPECT_EQ(scopes_from_names(names),
            (std::vector<ApiScope>{ApiScope::files_read, ApiScope::files_read, ApiScope::records_write}));
  EXPECT_FALSE(scope_from_name("Files:Read"));
  EXPECT_TRUE(scopes_from_names(std::vector<std::string>{"nope"}).empty());
  for (int i = 0; i < 16; ++i) {
    const auto scope = static_cast<ApiScope>(i);
    EXPECT_EQ(scope_from_name(api_scope_name(scope)), scope);
  }
  EXPECT_EQ(api_scope_name(ApiScope::workflows_run), "workflows:run");
}

TEST(ClientNetwork, KeepsOnlyTheNetworkPart) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"192.168.10.77", "192.168.10.0/24"},
      {"2001:db8:85a3::8a2e:370:7334", "2001:db8:85a3::/48"},
      {"::1", "0:0:0::/48"},
      {"2001:0DB8:0001:0002::1", "2001:db8:1::/48"},
      {"localhost", std::nullopt},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {std::string_view("1.2.3.4\0x", 9), std::nullopt},
  };
  for (const auto& [address, network] : cases) EXPECT_EQ(client_network(address), network) << address;
}

TEST(PrincipalActor, ExistsOnlyForServiceIdentities) {
  EXPECT_FALSE(event_actor_from_principal({"u1", std::nullopt}));
  EXPECT_FALSE(is_scim_principal({"scim", std::nullopt}));
  const PrincipalView identity{"si1", PrincipalView::ServiceIdentity{"k1", "s1"}};
  EXPECT_EQ(event_actor_from_principal(identity), (EventActorContext{"si1", "k1", std::nullopt, "s1"}));
  EXPECT_TRUE(is_scim_principal({"scim", PrincipalView::ServiceIdentity{}}));
  EXPECT_FALSE(is_scim_principal({"scim2", PrincipalView::ServiceIdentity{}}));
}

TEST(HintTargets, FillExactlyOnePart) {
  EXPECT_EQ(hint_target_for_ids({"", ""}).parent_ids, std::vector<std::string>{});
  EXPECT_EQ(hint_target_for_ids({"a", "", "b"}).parent_ids, (std::vector<std::string>{"a", "b"}));
  HintTarget first = hint_target_for_first_id("f");
  EXPECT_EQ(first.file_id, "f");
  EXPECT_FALSE(first.parent_ids || first.version_id || first.collection_id || first.scan_status);
  EXPECT_EQ(hint_target_for_third_id("c").collection_id, "c");
  EXPECT_EQ(scan_verdict_from_name("clean"), FileScanVerdict::clean);
  EXPECT_EQ(scan_verdict_from_name("infected"), FileScanVerdict::infected);
  EXPECT_EQ(scan_verdict_from_name("failed"), FileScanVerdict::failed);
  EXPECT_EQ(scan_verdict_from_name("Clean"), FileScanVerdict::unknown);
}

}  // namespace
}  // namespace ruk::events
