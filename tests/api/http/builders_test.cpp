// Handler-built events, views, records and bodies, and the erasure and export helpers.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "router_fixture.hpp"
#include "ruk/api/http/erasure_helpers.hpp"
#include "ruk/api/http/handler_builders.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/events/v1/access.pb.h"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::api {
namespace {

using domain::access_grant_removal_events;
using domain::AccessGrant;
using domain::channel_updated_event;
using domain::ChannelScope;
using domain::conversation_event;
using domain::profile_updated_event;
using domain::scim_settings_changed_event;

events::EventEnvelope decoded(const store::OutboxEvent& event) { return *events::decode_event_envelope(event.payload); }

TEST(HandlerBuilders, Events) {
  auto pinned = decoded(channel_updated_event("u1", ChannelScope{"o1", "s1", "c1"}, {"pins"}, "f9"));
  EXPECT_EQ(pinned.actor_user_id, "u1");
  EXPECT_EQ(pinned.workspace_id, "s1");
  const auto* message = pinned.payload->get<events::PayloadKind::channel_updated>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->file_id(), "f9");
  EXPECT_EQ(message->by(), "u1");

  auto profile = decoded(profile_updated_event("o1", "u2", {"title", "about"}));
  EXPECT_EQ(profile.actor_user_id, "u2");
  EXPECT_EQ(profile.workspace_id, "");
  EXPECT_EQ(profile.payload->get<events::PayloadKind::user_profile_updated>()->changed_fields_size(), 2);

  store::ConversationRecord conversation;
  conversation.organisation_id = "o1";
  conversation.id = "conv1";
  auto spaceless = decoded(conversation_event("u1", conversation, events::Payload::empty(events::PayloadKind::channel_updated)));
  EXPECT_EQ(spaceless.conversation_id, "conv1");
  EXPECT_EQ(spaceless.workspace_id, "");

  auto scim = decoded(scim_settings_changed_event("u1", "o1", true, false));
  EXPECT_TRUE(scim.payload->get<events::PayloadKind::scim_settings_changed>()->enabled());
}

TEST(HandlerBuilders, ViewsRecordsAndActors) {
  auto domain = organisation_domain_view("example.org", "tok", std::nullopt, Instant::from_unix_seconds(0));
  EXPECT_EQ(domain.at("txt_name"), "_ruk-verification.example.org");
  EXPECT_EQ(domain.at("txt_value"), "ruk-verification=tok");
  auto egress = egress_allow_list_view("s1", {"b.example", "a.example"}, Instant::from_unix_seconds(0));
  EXPECT_EQ(egress.at("hosts"), boost::json::parse(R"(["a.example","b.example"])"));
  EXPECT_EQ(egress.at("space_id"), "s1");

  auto member = new_space_member("o1", "s1", "u1", store::WorkspaceRole::kEditor, std::string("admin"),
                                 Instant::from_unix_seconds(5));
  EXPECT_EQ(member.joined_via, store::JoinedVia::kAdded);
  EXPECT_EQ(member.joined_at, member.updated_at);

  const std::optional<std::string> visitor = "v1";
  EXPECT_EQ(share_link_event_actor(visitor, "anyone", "file"), std::nullopt);
  EXPECT_EQ(share_link_event_actor(visitor, "organisation", "file"), "v1");
  EXPECT_EQ(share_link_event_actor(visitor, "organisation", "app"), std::nullopt);
  EXPECT_EQ(share_link_event_actor(std::nullopt, "organisation", "file"), std::nullopt);
  EXPECT_EQ(channel_mirror_not_found().message, "channel mirror not found");

  store::ChannelRecord channel;
  channel.organisation_id = "o1";
  channel.workspace_id = "s1";
  channel.id = "c1";
  auto joined = new_channel_member(channel, "u2", std::nullopt, Instant::from_unix_seconds(9));
  EXPECT_EQ(joined.channel_id, "c1");
  EXPECT_EQ(joined.joined_at, Instant::from_unix_seconds(9));
  EXPECT_EQ(decoded(channel_updated_event("u1", channel, {"name"}, "")).payload->get<events::PayloadKind::channel_updated>()->file_id(), "");
}

TEST(HandlerBuilders, LoginConfigView) {
  store::LoginConfigRecord config;
  store::IdpRecord oidc;
  oidc.id = "p1";
  oidc.kind = store::IdpKind::kOidc;
  oidc.display_name = "Okta";
  oidc.issuer_url = "https://okta.example";
  store::IdpRecord saml;
  saml.id = "p2";
  saml.kind = store::IdpKind::kSaml;
  saml.display_name = "ADFS";
  config.identity_providers = {oidc, saml};
  config.allowed_domains = {"b.org", "a.org"};
  auto view = login_config_view("o1", config, std::nullopt);
  EXPECT_FALSE(view.contains("idp_callback_url"));
  EXPECT_EQ(view.at("session_ttl_minutes"), 720);
  EXPECT_EQ(view.at("allowed_domains"), boost::json::parse(R"(["b.org","a.org"])"));
  const auto& providers = view.at("identity_providers").as_array();
  EXPECT_EQ(providers[0].at("client_secret_set"), true);
  EXPECT_FALSE(providers[0].as_object().contains("tenant_id"));
  EXPECT_FALSE(providers[0].as_object().contains("sp_metadata_url"));
  EXPECT_EQ(providers[1].at("client_secret_set"), false);
  EXPECT_EQ(providers[1].at("sp_metadata_url"), "/api/v1/organisations/o1/login-config/identity-providers/p2/saml-metadata");
  EXPECT_EQ(login_config_view("o1", config, std::string("https://cb")).at("idp_callback_url"), "https://cb");
}

TEST(HandlerBuilders, CreateWorkspaceBody) {
  auto read = [](std::string body) {
    auto request = testing::make_request("POST", "/v1/x", {{"content-type", "application/json"}}, std::move(body));
    return json_body<CreateWorkspace>(request);
  };
  auto minimal = read(R"({"name":"Team","add_creator":null})");
  ASSERT_TRUE(minimal);
  EXPECT_FALSE(minimal->description);
  EXPECT_FALSE(minimal->auto_join);
  EXPECT_FALSE(minimal->add_creator);
  EXPECT_EQ(read(R"({"name":"Team","color":"red"})").error().message,
            "Failed to deserialize the JSON body into the target type: unknown field `color`, expected one of `name`, "
            "`description`, `colour`, `auto_join`, `add_creator`");
  EXPECT_EQ(read(R"({"name":"a","name":"b"})").error().message,
            "Failed to deserialize the JSON body into the target type: duplicate field `name`");
  EXPECT_EQ(read(R"({})").error().message, "Failed to deserialize the JSON body into the target type: missing field `name`");
}

TEST(ErasureHelpers, StepsAndGrantEvents) {
  const std::vector<std::string> steps{"b", "a", "b"};
  EXPECT_EQ(flow_step_id_set(steps), (std::set<std::string>{"a", "b"}));

  const std::vector<AccessGrant> grants{{"o1", "u1", "organisation", "scim", "admin"}, {"o1", "u1", "s1", "manual", "editor"}};
  auto events = access_grant_removal_events(std::string(""), grants);
  ASSERT_EQ(events.size(), 2u);
  auto org_wide = decoded(events[0]);
  EXPECT_EQ(org_wide.workspace_id, "");
  EXPECT_EQ(org_wide.actor_user_id, "");
  const auto* change = org_wide.payload->get<events::PayloadKind::access_grant_changed>();
  EXPECT_EQ(change->role(), "");
  EXPECT_EQ(change->previous_role(), "admin");
  EXPECT_EQ(decoded(events[1]).workspace_id, "s1");
}

TEST(ErasureHelpers, ResolveRecordCollection) {
  const BuiltinTasksCollection tasks{boost::json::parse(R"({"builtin":true})"), "builtin-hash"};
  const std::vector<StoredCollectionView> stored{
      {"c1", "bugs", boost::json::parse(R"({"c":1})"), "h1", true, false},
      {"tasks", "tasks", boost::json::parse(R"({"own":true})"), "h2", true, false},
  };
  EXPECT_EQ(resolve_record_collection(stored, "o", "s", "c1", tasks)->schema_hash, "h1") << "detached still resolves";
  auto detached_tasks = resolve_record_collection(stored, "o", "s", "tasks", tasks);
  EXPECT_EQ(detached_tasks->schema_hash, "builtin-hash");
  EXPECT_EQ(detached_tasks->name, "tasks");
  EXPECT_EQ(resolve_record_collection({}, "o", "s", "tasks", tasks)->definition, tasks.definition);
  EXPECT_EQ(resolve_record_collection({}, "o", "s", "other", tasks), std::nullopt);
}

TEST(ErasureHelpers, ErasePersonFromRecord) {
  PersonFields record;
  record.values["assignees"] = boost::json::parse(R"([{"user_id":"U"},{"user_id":"W"}])");
  record.values["both"] = boost::json::parse(R"([{"user_id":"U"},{"user_id":"U"}])");
  record.values["owner"] = boost::json::parse(R"({"user_id":"U"})");
  record.values["plain"] = "U";
  record.values["other"] = boost::json::parse(R"({"user_id":"W"})");
  record.values["nested"] = boost::json::parse(R"([[{"user_id":"U"}]])");
  record.created_by = {store::ActorType::kUser, "U"};
  record.updated_by = {store::ActorType::kUser, "W"};
  auto erased = erase_person_from_record(record, "U", "erased");
  EXPECT_EQ(erased.changed_keys, (std::vector<std::string>{"assignees", "both", "owner"}));
  EXPECT_EQ(erased.record.values.at("assignees"), boost::json::parse(R"([{"user_id":"W"}])"));
  EXPECT_TRUE(erased.record.values.at("both").is_null());
  EXPECT_TRUE(erased.record.values.at("owner").is_null());
  EXPECT_EQ(erased.record.values.at("plain"), "U");
  EXPECT_EQ(erased.record.values.at("nested"), record.values.at("nested"));
  EXPECT_EQ(erased.record.created_by.id, "erased");
  EXPECT_EQ(erased.record.updated_by.id, "W");
}

}  // namespace
}  // namespace ruk::api

#include "ruk/api/http/scopes.hpp"
#include "ruk/api/http/shared_checks.hpp"

namespace ruk::api {
namespace {

struct Capabilities {
  bool members = false;
};
struct TestProvider {
  Capabilities caps;
  Capabilities capabilities() const { return caps; }
};

TEST(SharedChecks, PeopleChannelsAndSecrets) {
  EXPECT_EQ(require_people_adding(TestProvider{{false}}).error().message,
            "adding people is not supported by this installation's identity provider");
  EXPECT_EQ(require_people_adding(TestProvider{{false}}).error().status, 422);
  EXPECT_TRUE(require_people_adding(TestProvider{{true}}));

  Principal creator;
  creator.user.id = "u1";
  EXPECT_TRUE(may_change_channel(false, creator, "u1"));
  EXPECT_FALSE(may_change_channel(false, creator, "u2"));
  Principal identity = creator;
  identity.service_identity = ServiceIdentityDetails{};
  EXPECT_FALSE(may_change_channel(false, identity, "u1"));
  EXPECT_TRUE(may_change_channel(true, identity, "u2"));

  EXPECT_EQ(connection_secret_context("o", "s", "crm"), "ruk.connection-secret.v1|o|s|crm");
  EXPECT_EQ(scope_area(ApiScope::share_links_write), "share_links");
}

}  // namespace
}  // namespace ruk::api
