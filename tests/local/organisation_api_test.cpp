// The organisation, space and people endpoints of the Local organisation on a real data
// directory, through its own router and middleware, signed in as its owner: the spaces' main
// road, the caller's own view, the organisation, and what the Local organisation refuses.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "local_test_support.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/api/http/spaces/spaces_routes.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/local/space_services.hpp"
#include "scripted_provider.hpp"

namespace ruk::local {
namespace {

using testing::options_for;
using testing::TempDir;

struct Answer {
  int status = 0;
  api::Headers headers;
  std::string text;
  boost::json::value json() const { return boost::json::parse(text); }
  std::string code() const { return std::string(json().at("error").at("code").as_string()); }
  std::string message() const { return std::string(json().at("error").at("message").as_string()); }
};

class OrganisationApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_local_organisation(options_for(dir_.path() / "local"));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    org_ = *opened;
    organisation_id_ = org_->owner().organisation_id;
  }

  Answer send(std::string method, std::string target, std::string body = {}, api::Headers headers = {}) {
    api::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    if (!headers.contains("authorization")) {
      headers.set("authorization", org_->authorization(now()).value());
    } else if (headers.get("authorization") == "") {
      headers.remove("authorization");  // a caller without credentials
    }
    headers.set("origin", org_->services()->config().web_view_origin);
    if (!body.empty()) headers.set("content-type", "application/json");
    request.headers = std::move(headers);
    request.body = api::Body(std::move(body));
    api::Response response = org_->router().handle(std::move(request));
    auto text = response.body.read_all(1 << 24);
    return Answer{response.status, response.headers, text ? *text : std::string()};
  }
  std::string spaces() const { return "/v1/organisations/" + organisation_id_ + "/spaces"; }
  static Instant now() { return system_clock().now(); }

  // Creates a space and answers its id.
  std::string create_space(const std::string& name) {
    auto created = send("POST", spaces(), R"({"name":")" + name + R"("})");
    EXPECT_EQ(created.status, 201) << created.text;
    return std::string(created.json().at("id").as_string());
  }

  TempDir dir_;
  std::shared_ptr<LocalOrganisation> org_;
  std::string organisation_id_;
};

// The owner lists, creates and reads spaces; a page ends without a cursor key; a read carries the
// revision's ETag; names are unique ignoring case.
TEST_F(OrganisationApiTest, SpacesAreListedCreatedAndRead) {
  auto first = send("GET", spaces());
  ASSERT_EQ(first.status, 200) << first.text;
  const auto general = first.json().at("items").as_array();
  ASSERT_EQ(general.size(), 1u);
  EXPECT_EQ(general[0].at("name"), "General");
  EXPECT_EQ(general[0].at("is_default"), true);
  EXPECT_EQ(general[0].at("my_role"), "admin");

  auto created = send("POST", spaces(), R"({"name":"  Design  ","colour":"#A0B1C2"})");
  ASSERT_EQ(created.status, 201) << created.text;
  auto space = created.json().as_object();
  EXPECT_EQ(space.at("name"), "Design");
  EXPECT_EQ(space.at("colour"), "#a0b1c2");
  EXPECT_EQ(space.at("description"), "");
  EXPECT_EQ(space.at("member_count"), 1);
  EXPECT_EQ(space.at("content_access"), true);
  EXPECT_EQ(space.at("revision"), 1);
  EXPECT_FALSE(space.contains("share"));
  // The documented order of the view's first keys.
  std::vector<std::string> keys;
  for (const auto& member : space) keys.emplace_back(member.key());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{"id", "organisation_id", "name", "description"}));

  const std::string id(space.at("id").as_string());
  auto read = send("GET", spaces() + "/" + id);
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.headers.get("etag"), "\"r1\"");
  EXPECT_EQ(read.json().at("id").as_string(), id);

  auto taken = send("POST", spaces(), R"({"name":"design"})");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.code(), "name_taken");
  EXPECT_EQ(taken.message(), "a space with this name already exists");

  create_space("Third");
  auto page = send("GET", spaces() + "?limit=2");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.json().at("items").as_array().size(), 2u);
  const std::string cursor(page.json().at("next_cursor").as_string());
  auto rest = send("GET", spaces() + "?limit=2&cursor=" + cursor);
  ASSERT_EQ(rest.status, 200);
  EXPECT_EQ(rest.json().at("items").as_array().size(), 1u);
  EXPECT_FALSE(rest.json().as_object().contains("next_cursor"));
}

// Every refusal comes before a write, with its status, code and message.
TEST_F(OrganisationApiTest, BadSpaceInputIsRefused) {
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string code;
    std::string message;
  } cases[] = {
      {"POST", spaces(), R"({"name":"   "})", 422, "validation_failed", "name must not be empty"},
      {"POST", spaces(), R"({"name":")" + std::string(81, 'a') + R"("})", 422, "validation_failed",
       "name must be at most 80 characters"},
      {"POST", spaces(), R"({"name":"A","colour":"Blue"})", 422, "validation_failed",
       "colour must be #rrggbb or a colour token name"},
      {"POST", spaces(), R"({"name":"A","name":"B"})", 422, "invalid_body", ""},
      {"POST", spaces(), R"({"colour":"green"})", 422, "invalid_body", ""},
      {"GET", spaces() + "?cursor=%%%", "", 422, "validation_failed", "invalid cursor"},
      {"GET", spaces() + "?limit=0", "", 422, "validation_failed", ""},
      {"GET", spaces() + "?include_archived=maybe", "", 400, "invalid_query", ""},
      {"POST", spaces(), R"({"name":)", 400, "invalid_body", ""},
      {"GET", "/v1/organisations/other/spaces", "", 404, "not_found", "organisation not found"},
      {"GET", spaces() + "/nope", "", 404, "not_found", "space not found"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status) << c.target << " " << c.body << ": " << answer.text;
    if (answer.status != c.status) continue;
    EXPECT_EQ(answer.code(), c.code) << c.body;
    if (!c.message.empty()) {
      EXPECT_EQ(answer.message(), c.message) << c.body;
    }
  }
  EXPECT_EQ(send("GET", spaces()).json().at("items").as_array().size(), 1u);
  EXPECT_EQ(send("GET", spaces(), {}, {{"authorization", "Bearer nonsense"}}).status, 401);
}

// Archiving hides a space from the list unless archived ones are asked for; reading still answers it.
TEST_F(OrganisationApiTest, ArchivedSpacesAreListedOnlyWhenAskedFor) {
  const std::string id = create_space("Old");
  auto archived = send("POST", spaces() + "/" + id + "/archive");
  ASSERT_EQ(archived.status, 200) << archived.text;
  EXPECT_EQ(archived.json().at("status"), "archived");
  EXPECT_EQ(send("GET", spaces()).json().at("items").as_array().size(), 1u);
  EXPECT_EQ(send("GET", spaces() + "?include_archived=true").json().at("items").as_array().size(), 2u);
  EXPECT_EQ(send("GET", spaces() + "/" + id).json().at("status"), "archived");
  auto back = send("POST", spaces() + "/" + id + "/unarchive");
  ASSERT_EQ(back.status, 200);
  EXPECT_EQ(back.json().at("status"), "active");
}

// A stale If-Match is answered 412 with the current state; a deleted space is gone from reads
// and listed among the deleted ones, from where it is restored.
TEST_F(OrganisationApiTest, DeletingAndRestoringASpace) {
  const std::string id = create_space("Temporary");
  auto stale = send("DELETE", spaces() + "/" + id, {}, {{"if-match", "\"r7\""}});
  EXPECT_EQ(stale.status, 412) << stale.text;
  auto deleted = send("DELETE", spaces() + "/" + id, {}, {{"if-match", "\"r1\""}});
  ASSERT_EQ(deleted.status, 200) << deleted.text;
  EXPECT_EQ(deleted.json().at("status_before"), "active");
  EXPECT_EQ(send("GET", spaces() + "/" + id).status, 404);
  auto listed = send("GET", "/v1/organisations/" + organisation_id_ + "/deleted-spaces");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.json().at("items").as_array().size(), 1u);
  auto restored = send("POST", "/v1/organisations/" + organisation_id_ + "/deleted-spaces/" + id + "/restore");
  ASSERT_EQ(restored.status, 200) << restored.text;
  EXPECT_EQ(send("GET", spaces() + "/" + id).status, 200);
  auto general = send("GET", spaces()).json().at("items").as_array()[0];
  auto refused = send("DELETE", spaces() + "/" + std::string(general.at("id").as_string()));
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.code(), "default_workspace");
}

// The owner's own view, a change of language, and the body checks of that change.
TEST_F(OrganisationApiTest, TheCallersOwnView) {
  auto me = send("GET", "/v1/me");
  ASSERT_EQ(me.status, 200) << me.text;
  auto view = me.json().as_object();
  EXPECT_EQ(view.at("user").at("role"), "owner");
  EXPECT_EQ(view.at("organisation").at("id").as_string(), organisation_id_);
  EXPECT_EQ(view.at("auth").at("mode"), "local");
  EXPECT_TRUE(view.at("features").is_object());

  auto changed = send("PATCH", "/v1/me", R"({"locale":"de"})");
  ASSERT_EQ(changed.status, 200) << changed.text;
  EXPECT_EQ(changed.json().at("user").at("locale"), "de");
  EXPECT_EQ(send("GET", "/v1/me").json().at("user").at("locale"), "de");
  EXPECT_EQ(send("PATCH", "/v1/me", R"({"locale":"xx"})").code(), "invalid_body");
  EXPECT_EQ(send("PATCH", "/v1/me", R"({"locale":"de","extra":1})").code(), "invalid_body");
  EXPECT_EQ(send("PATCH", "/v1/me", R"({"locale":"de","locale":"fr"})").code(), "invalid_body");
}

// The organisation is read and renamed; a change writes only the fields it carries.
TEST_F(OrganisationApiTest, TheOrganisationIsReadAndChanged) {
  const std::string path = "/v1/organisations/" + organisation_id_;
  auto listed = send("GET", "/v1/organisations");
  ASSERT_EQ(listed.status, 200) << listed.text;
  EXPECT_EQ(listed.json().at("items").as_array().size(), 1u);
  auto before = send("GET", path);
  ASSERT_EQ(before.status, 200);
  EXPECT_EQ(before.json().at("slug"), "local");
  auto renamed = send("PATCH", path, R"({"name":"Home"})");
  ASSERT_EQ(renamed.status, 200) << renamed.text;
  EXPECT_EQ(renamed.json().at("name"), "Home");
  EXPECT_EQ(renamed.json().at("default_locale"), before.json().at("default_locale"));
  EXPECT_EQ(send("GET", path).json().at("name"), "Home");
  EXPECT_EQ(send("PATCH", path, R"({"nom":"x"})").code(), "invalid_body");
}

// What the Local organisation's identity provider can't do is refused by name once the readers
// have passed; images can't be served by address with its sign-in.
TEST_F(OrganisationApiTest, TheLocalOrganisationRefusesWhatItsProviderCantDo) {
  const std::string org = "/v1/organisations/" + organisation_id_;
  auto general = send("GET", spaces()).json().at("items").as_array()[0];
  const std::string members = spaces() + "/" + std::string(general.at("id").as_string()) + "/members";
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string code;
  } cases[] = {
      {"POST", members, R"({"user_id":"u2","space_role":"editor"})", 422, "unsupported"},
      {"POST", members + "/batch", R"({"user_ids":["u2"],"workspace_role":"editor"})", 422, "unsupported"},
      {"POST", org + "/users", R"({"email":"b@example.com","display_name":"B","role":"member"})", 422,
       "unsupported"},
      {"POST", org + "/login-config/require-mfa", "", 422, "unsupported"},
      {"POST", org + "/login-config/identity-providers",
       R"({"kind":"oidc","display_name":"X","issuer_url":"https://id.example","client_id":"c","client_secret":"s"})",
       422, "unsupported"},
      {"POST", "/v1/me/password-reset", "", 422, "unsupported"},
      {"GET", "/v1/me/mfa", "", 422, "unsupported"},
      // With its sign-in no uploaded image can be served by address.
      {"PUT", org + "/logo", "\x89PNG", 422, "validation_failed"},
      {"PUT", "/v1/me/avatar", "\x89PNG", 422, "validation_failed"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << ": " << answer.text;
    if (answer.status == c.status) {
      EXPECT_EQ(answer.code(), c.code) << c.target;
    }
  }
  auto members_list = send("GET", members);
  ASSERT_EQ(members_list.status, 200) << members_list.text;
  ASSERT_EQ(members_list.json().at("items").as_array().size(), 1u);
  EXPECT_EQ(members_list.json().at("items").as_array()[0].at("workspace_role"), "admin");
  auto policy = send("GET", org + "/login-config");
  ASSERT_EQ(policy.status, 200) << policy.text;
  EXPECT_EQ(policy.json().at("mfa_required"), false);
  auto users = send("GET", org + "/users");
  ASSERT_EQ(users.status, 200) << users.text;
  EXPECT_EQ(users.json().at("items").as_array().size(), 1u);
}

// The public login page answers without credentials on the router itself (the bridge refuses
// public paths).
TEST_F(OrganisationApiTest, ThePublicLoginPageNeedsNoSession) {
  api::Headers none;
  none.set("authorization", "");
  auto page = send("GET", "/v1/public/organisations/local/login", {}, none);
  ASSERT_EQ(page.status, 200) << page.text;
  EXPECT_EQ(page.json().at("organisation_slug"), "local");
  // Its provider signs nobody in by password: the owner's session is native.
  EXPECT_EQ(page.json().at("methods").at("password"), false);
  auto by_id = send("GET", "/v1/public/organisations/by-id/" + organisation_id_ + "/login", {}, none);
  EXPECT_EQ(by_id.status, 200);
  EXPECT_EQ(send("GET", "/v1/public/organisations/nobody/login", {}, none).status, 404);
}

// A quiet stream writes the keep-alive comment (its interval shortened here); closing the answer
// ends the stream. The owner's start-up changes may still be relayed as the stream opens, so
// events may come before the comments, but nothing else does.
TEST_F(OrganisationApiTest, AQuietSpaceStreamKeepsAlive) {
  auto settings = std::make_shared<api::spaces::SpacesSettings>();
  settings->services = std::make_shared<const domain::SpaceServices>(
      local_space_services(*org_->services(), std::make_shared<SystemClock>()));
  settings->timers = std::make_shared<TimerQueue>();
  settings->keep_alive = std::chrono::milliseconds(1);
  api::RouteRegistry routes;
  routes.add(api::spaces::space_routes(settings));
  const std::string origin = org_->services()->config().web_view_origin;
  api::Router router(org_->services(), std::move(routes), api::RouterSettings{origin, {origin}, {}}, {});
  api::Request request;
  request.method = "GET";
  request.target = spaces() + "/" + org_->owner().default_space_id + "/events";
  request.headers.set("authorization", org_->authorization(now()).value());
  api::Response response = router.handle(std::move(request));
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("cache-control"), "no-cache");
  ASSERT_TRUE(response.body.stream());
  int keep_alives = 0;
  for (int i = 0; i < 20 && keep_alives < 2; ++i) {
    auto chunk = response.body.stream()->next();
    ASSERT_TRUE(chunk && *chunk);
    if (**chunk == ":\n\n")
      ++keep_alives;
    else
      EXPECT_TRUE((**chunk).starts_with("event: ")) << **chunk;
  }
  EXPECT_EQ(keep_alives, 2);
}

// With a provider that lets people be added, the member routes answer the full behaviour: an
// addition is 201 once and "already_member" after, never changing the role; a batch reports each
// person, and the one already in keeps their role.
TEST_F(OrganisationApiTest, MembersAreAddedOnceWithAProviderThatAllowsIt) {
  auto provider = std::make_shared<identity::testing::ScriptedProvider>();
  provider->caps.members = true;
  auto services = local_space_services(*org_->services(), std::make_shared<SystemClock>());
  services.identity = provider;
  auto settings = std::make_shared<api::spaces::SpacesSettings>();
  settings->services = std::make_shared<const domain::SpaceServices>(std::move(services));
  settings->timers = std::make_shared<TimerQueue>();
  api::RouteRegistry routes;
  routes.add(api::spaces::space_member_routes(settings));
  const std::string origin = org_->services()->config().web_view_origin;
  api::Router router(org_->services(), std::move(routes), api::RouterSettings{origin, {origin}, {}}, {});
  auto call = [&](std::string method, std::string target, std::string body) {
    api::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.headers.set("authorization", org_->authorization(now()).value());
    request.headers.set("origin", origin);
    request.headers.set("content-type", "application/json");
    request.body = api::Body(std::move(body));
    api::Response response = router.handle(std::move(request));
    auto text = response.body.read_all(1 << 20);
    return Answer{response.status, response.headers, text ? *text : std::string()};
  };
  for (const char* id : {"p1", "p2"}) {
    auto person = domain::new_user_record(organisation_id_, std::string(id) + "@example.org", id, store::Role::kMember,
                                          store::UserIdentity{"local", id}, now());
    person.id = id;
    ASSERT_TRUE(org_->services()->core.stores.user_store->create_user(person, {}));
  }
  const std::string members = spaces() + "/" + org_->owner().default_space_id + "/members";

  auto added = call("POST", members, R"({"user_id":"p1","space_role":"editor"})");
  ASSERT_EQ(added.status, 201) << added.text;
  EXPECT_EQ(added.json().at("workspace_role"), "editor");
  EXPECT_EQ(added.json().at("space_role"), "editor");
  auto again = call("POST", members, R"({"user_id":"p1","workspace_role":"admin"})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.code(), "already_member");

  auto batch = call("POST", members + "/batch", R"({"user_ids":["p2"," p1 ","p2","nobody"],"workspace_role":"viewer"})");
  ASSERT_EQ(batch.status, 200) << batch.text;
  const auto results = batch.json().at("results").as_array();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].at("status"), "added");
  EXPECT_EQ(results[1].at("status"), "already_member");
  EXPECT_EQ(results[1].at("member").at("workspace_role"), "editor");
  EXPECT_EQ(results[2].at("status"), "not_allowed");
  EXPECT_EQ(results[2].at("reason"), "user_not_found");
  EXPECT_FALSE(results[0].as_object().contains("reason"));

  auto lowered = call("PATCH", members + "/p1", R"({"workspace_role":"viewer"})");
  ASSERT_EQ(lowered.status, 200) << lowered.text;
  EXPECT_EQ(lowered.json().at("workspace_role"), "viewer");
  EXPECT_EQ(call("DELETE", members + "/p1", "").status, 204);
  EXPECT_EQ(call("DELETE", members + "/p1", "").status, 404);
}

}  // namespace
}  // namespace ruk::local
