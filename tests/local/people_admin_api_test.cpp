// One person of the organisation and presence, over HTTP: what the Local organisation refuses
// through its own router, and the full behaviour with a provider that manages people, e-mail that
// can be sent and the conversations-with-people features open.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "local_test_support.hpp"
#include "ruk/api/http/auth/auth_routes.hpp"
#include "ruk/api/http/people/people_routes.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/domain/presence.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/store_neighbours.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/local/local_router.hpp"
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

// E-mail that can always be sent: the request is queued as a plain outbox row.
class MailingNeighbours final : public domain::StoreSpaceNeighbours {
 public:
  using StoreSpaceNeighbours::StoreSpaceNeighbours;
  domain::SpaceResult<void> ensure_email_available() override { return {}; }
  domain::SpaceResult<store::OutboxEvent> request_email(const std::optional<std::string>&,
                                                        const std::string& organisation_id,
                                                        const domain::EmailRequest& request) override {
    ++sent;
    last_recipient = request.recipient.id;
    store::OutboxEvent event;
    event.id = new_uuid_v7_string();
    event.subject = "email.requested";
    event.organisation_id = organisation_id;
    event.created_at = system_clock().now();
    return event;
  }
  int sent = 0;
  std::string last_recipient;
};

class PeopleAdminApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_local_organisation(options_for(dir_.path() / "local"));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    org_ = *opened;
    organisation_id_ = org_->owner().organisation_id;
    owner_id_ = org_->owner().user_id;
    origin_ = org_->services()->config().web_view_origin;
  }

  static Answer call(const api::Router& router, const std::string& authorization, const std::string& origin,
                     std::string method, std::string target, std::string body) {
    api::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.headers.set("authorization", authorization);
    request.headers.set("origin", origin);
    if (!body.empty()) request.headers.set("content-type", "application/json");
    request.body = api::Body(std::move(body));
    api::Response response = router.handle(std::move(request));
    auto text = response.body.read_all(1 << 20);
    return Answer{response.status, response.headers, text ? *text : std::string()};
  }
  // Through the Local organisation's own router.
  Answer send(std::string method, std::string target, std::string body = {}) {
    return call(org_->router(), org_->authorization(now()).value(), origin_, std::move(method), std::move(target),
                std::move(body));
  }
  std::string users() const { return "/v1/organisations/" + organisation_id_ + "/users"; }
  std::string presence_of(const std::string& space_id) const {
    return "/v1/organisations/" + organisation_id_ + "/spaces/" + space_id + "/presence";
  }
  std::string my_presence() const { return "/v1/organisations/" + organisation_id_ + "/me/presence"; }
  static Instant now() { return system_clock().now(); }

  // A person of the organisation; without a subject they never signed in.
  void add_person(const std::string& id, store::Role role, store::UserStatus status,
                  std::optional<std::string> subject) {
    std::optional<store::UserIdentity> identity;
    if (subject) identity = store::UserIdentity{"scripted", *subject};
    auto person = domain::new_user_record(organisation_id_, id + "@example.org", id, role, identity, now());
    person.id = id;
    person.status = status;
    ASSERT_TRUE(org_->services()->core.stores.user_store->create_user(person, {}));
  }

  TempDir dir_;
  std::shared_ptr<LocalOrganisation> org_;
  std::string organisation_id_;
  std::string owner_id_;
  std::string origin_;
};

// The owner reads and renames themselves; the Local organisation's provider manages nobody, so
// invitations, resets and the last owner's own demotion are refused by name, and presence does not
// exist while the conversations-with-people features are off (a bad body is refused first).
TEST_F(PeopleAdminApiTest, TheLocalOrganisationRefusesByName) {
  const std::string me = users() + "/" + owner_id_;
  auto read = send("GET", me);
  ASSERT_EQ(read.status, 200) << read.text;
  EXPECT_EQ(read.json().at("role"), "owner");
  EXPECT_EQ(read.json().at("scim_managed"), false);
  auto renamed = send("PATCH", me, R"({"display_name":"  Ada L  ","role":null})");
  ASSERT_EQ(renamed.status, 200) << renamed.text;
  EXPECT_EQ(renamed.json().at("display_name"), "Ada L");

  const std::string general = org_->owner().default_space_id;
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string code;
    std::string message;
  } cases[] = {
      {"GET", users() + "/nobody", "", 404, "not_found", "user not found"},
      {"GET", "/v1/organisations/other/users/" + owner_id_, "", 404, "not_found", "organisation not found"},
      {"PATCH", me, R"({"role":"member"})", 409, "last_owner", ""},
      {"PATCH", me, R"({"status":"invited"})", 422, "validation_failed",
       "status can only be set to active or deactivated"},
      {"PATCH", me, R"({"status":"gone"})", 422, "invalid_body", ""},
      {"PATCH", me, R"({"display_name":"A","nick":"a"})", 422, "invalid_body", ""},
      {"DELETE", me, "", 409, "last_owner", ""},
      {"POST", me + "/invite", "", 422, "unsupported",
       "adding people is not supported by this installation's identity provider"},
      {"DELETE", me + "/invite", "", 409, "not_invited", "this user has already accepted their invitation"},
      {"POST", me + "/password-reset", "", 422, "unsupported",
       "password reset is not supported by this installation's identity provider"},
      {"POST", me + "/mfa-reset", "", 422, "unsupported",
       "MFA is not supported by this installation's identity provider"},
      {"POST", users() + "/nobody/password-reset", "", 404, "not_found", "user not found"},
      {"PUT", my_presence(), R"({"client_id":"tab","state":"active"})", 404, "not_found",
       "conversation people not found"},
      {"PUT", my_presence(), R"({"client_id":"tab","state":"gone"})", 422, "invalid_body", ""},
      {"GET", presence_of(general), "", 404, "not_found", "conversation people not found"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << " " << c.body << ": " << answer.text;
    if (answer.status != c.status) continue;
    EXPECT_EQ(answer.code(), c.code) << c.target << " " << c.body;
    if (!c.message.empty()) {
      EXPECT_EQ(answer.message(), c.message) << c.target;
    }
  }
  EXPECT_EQ(send("GET", me).json().at("status"), "active");
}

// A provider that manages people, e-mail that can be sent and presence switched on.
class ManagedPeopleApiTest : public PeopleAdminApiTest {
 protected:
  void SetUp() override {
    PeopleAdminApiTest::SetUp();
    if (HasFatalFailure()) return;
    provider_ = std::make_shared<identity::testing::ScriptedProvider>();
    provider_->caps.members = true;
    provider_->caps.user_management = true;
    provider_->caps.password_reset = true;
    provider_->caps.totp = true;
    provider_->caps.passkeys = true;
    const api::AppState& state = *org_->services();
    auto clock = std::make_shared<SystemClock>();
    auto services = local_space_services(state, clock);
    services.identity = provider_;
    mail_ = std::make_shared<MailingNeighbours>(state.core.stores);
    services.neighbours = mail_;
    ASSERT_TRUE(state.core.stores.release_gate_store->add_release_gate_mark(
        {"r1", now().minus(domain::kReleaseSettlingTime), 1}));
    services.release_gate = std::make_shared<domain::ReleaseGate>(
        domain::ConversationFeatureSettings{.people = true}, state.core.stores.release_gate_store, clock);
    services.presence_lists = std::make_shared<domain::PresenceListCache>();

    auto identity = local_identity_context(state, clock);
    identity->provider = provider_;
    identity->email_available = [] { return true; };
    identity_ = identity;
    auto settings = std::make_shared<api::people::PeopleSettings>();
    settings->identity = identity;
    settings->services = std::make_shared<const domain::SpaceServices>(std::move(services));
    api::RouteRegistry routes;
    routes.add(api::people::organisation_user_routes(settings));
    routes.add(api::people::presence_routes(settings));
    router_ = std::make_unique<api::Router>(org_->services(), std::move(routes),
                                            api::RouterSettings{origin_, {origin_}, {}}, api::RouterHooks{});
  }
  Answer managed(std::string method, std::string target, std::string body = {}) {
    return call(*router_, org_->authorization(now()).value(), origin_, std::move(method), std::move(target),
                std::move(body));
  }

  // A bearer session of another person of the organisation.
  std::string session_of(const std::string& user_id) {
    auto& stores = org_->services()->core.stores;
    auto user = stores.user_store->get_user(organisation_id_, user_id).value();
    auto organisation = stores.organisation_store->get_organisation(organisation_id_).value();
    auto issued = identity::issue_session(*identity_, *user, *organisation, "password", {}, {}, now());
    return "Bearer " + issued.value().token;
  }

  std::shared_ptr<identity::IdentityContext> identity_;
  std::shared_ptr<identity::testing::ScriptedProvider> provider_;
  std::shared_ptr<MailingNeighbours> mail_;
  std::unique_ptr<api::Router> router_;
};

// An administrator manages people but not owners: every owner-only rule refuses by name, and an
// administrator who is no member of a space sees no presence there.
TEST_F(ManagedPeopleApiTest, AnAdministratorCantActOnAnOwner) {
  add_person("p-ann", store::Role::kAdmin, store::UserStatus::kActive, "s-ann");
  add_person("p-bo", store::Role::kMember, store::UserStatus::kActive, "s-bo");
  const std::string admin = session_of("p-ann");
  const std::string owner = users() + "/" + owner_id_;
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"PATCH", owner, R"({"role":"admin"})", 403, "only owners can change an owner's role or grant ownership"},
      {"PATCH", users() + "/p-bo", R"({"role":"owner"})", 403,
       "only owners can change an owner's role or grant ownership"},
      {"DELETE", owner, "", 403, "only owners can change an owner's status"},
      {"POST", owner + "/password-reset", "", 403, "only owners can reset an owner's password"},
      {"POST", owner + "/mfa-reset", "", 403, "only owners can reset an owner's second factors"},
      {"GET", presence_of(org_->owner().default_space_id), "", 404, "space not found"},
  };
  for (const auto& c : cases) {
    auto answer = call(*router_, admin, origin_, c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << ": " << answer.text;
    if (answer.status == c.status) {
      EXPECT_EQ(answer.message(), c.message) << c.target;
    }
  }
  auto renamed = call(*router_, admin, origin_, "PATCH", users() + "/p-bo", R"({"display_name":"Bo"})");
  EXPECT_EQ(renamed.status, 200) << renamed.text;
}

// A member is renamed, promoted, deactivated (twice, the second time still 204) and reactivated;
// the changes reach the provider and the user's view.
TEST_F(ManagedPeopleApiTest, APersonIsChangedDeactivatedAndReactivated) {
  add_person("p-bea", store::Role::kMember, store::UserStatus::kActive, "s-bea");
  const std::string bea = users() + "/p-bea";
  auto renamed = managed("PATCH", bea, R"({"display_name":"Bea","role":"admin"})");
  ASSERT_EQ(renamed.status, 200) << renamed.text;
  EXPECT_EQ(renamed.json().at("display_name"), "Bea");
  EXPECT_EQ(renamed.json().at("role"), "admin");
  EXPECT_EQ(provider_->calls("rename_user"), 1);

  auto unchanged = managed("PATCH", bea, "{}");
  ASSERT_EQ(unchanged.status, 200);
  EXPECT_EQ(unchanged.json().at("updated_at"), renamed.json().at("updated_at"));

  EXPECT_EQ(managed("DELETE", bea).status, 204);
  EXPECT_EQ(provider_->calls("deactivate_identity_user"), 1);
  EXPECT_EQ(managed("GET", bea).json().at("status"), "deactivated");
  auto again = managed("DELETE", bea);
  EXPECT_EQ(again.status, 204) << again.text;
  EXPECT_EQ(provider_->calls("deactivate_identity_user"), 1);

  auto back = managed("PATCH", bea, R"({"status":"active"})");
  ASSERT_EQ(back.status, 200) << back.text;
  EXPECT_EQ(back.json().at("status"), "active");

  // The provider can't be reached: the change is answered 503 and nothing is stored.
  provider_->failures.emplace("rename_user", identity::IdentityError::unavailable("down"));
  auto down = managed("PATCH", bea, R"({"display_name":"Beatrice"})");
  EXPECT_EQ(down.status, 503) << down.text;
  EXPECT_EQ(down.code(), "identity_unavailable");
  EXPECT_EQ(managed("GET", bea).json().at("display_name"), "Bea");
}

// An invitation is sent again (with the e-mail and the event in one write), then withdrawn: the
// person is gone here and at the provider. A person who accepted has no invitation to act on.
TEST_F(ManagedPeopleApiTest, InvitationsAreResentAndRevoked) {
  add_person("p-cy", store::Role::kMember, store::UserStatus::kInvited, "s-cy");
  const std::string cy = users() + "/p-cy";
  auto resent = managed("POST", cy + "/invite");
  ASSERT_EQ(resent.status, 202) << resent.text;
  EXPECT_TRUE(resent.text.empty());
  EXPECT_EQ(mail_->sent, 1);
  EXPECT_EQ(mail_->last_recipient, "p-cy");
  EXPECT_EQ(provider_->calls("resend_invite"), 1);
  EXPECT_TRUE(managed("GET", cy).json().as_object().contains("invite_sent_at"));

  auto accepted = managed("POST", users() + "/" + owner_id_ + "/invite");
  EXPECT_EQ(accepted.status, 409);
  EXPECT_EQ(accepted.code(), "not_invited");

  EXPECT_EQ(managed("DELETE", cy + "/invite").status, 204);
  EXPECT_EQ(provider_->calls("delete_identity_user"), 1);
  EXPECT_EQ(managed("GET", cy).status, 404);
  EXPECT_EQ(managed("DELETE", cy + "/invite").status, 404);
}

// Password and second-factor resets: refused for a deactivated person and one who never signed
// in; otherwise the reset e-mail is queued, or the person's factors are removed at the provider.
TEST_F(ManagedPeopleApiTest, ResetsOfPasswordsAndSecondFactors) {
  add_person("p-dee", store::Role::kMember, store::UserStatus::kActive, "s-dee");
  add_person("p-eve", store::Role::kMember, store::UserStatus::kDeactivated, "s-eve");
  add_person("p-fay", store::Role::kMember, store::UserStatus::kActive, std::nullopt);
  provider_->people["s-dee"].totp_enrolled = true;
  provider_->people["s-dee"].passkeys = {"key-1", "key-2"};
  struct Case {
    std::string target;
    int status;
    std::string code;
  } refusals[] = {
      {users() + "/p-eve/password-reset", 409, "user_deactivated"},
      {users() + "/p-eve/mfa-reset", 409, "user_deactivated"},
      {users() + "/p-fay/mfa-reset", 409, "no_identity"},
      // A person without an identity can't be sent a reset link.
      {users() + "/p-fay/password-reset", 401, "link_invalid"},
  };
  for (const auto& c : refusals) {
    auto answer = managed("POST", c.target);
    EXPECT_EQ(answer.status, c.status) << c.target << ": " << answer.text;
    if (answer.status == c.status) {
      EXPECT_EQ(answer.code(), c.code) << c.target;
    }
  }

  auto reset = managed("POST", users() + "/p-dee/password-reset");
  ASSERT_EQ(reset.status, 202) << reset.text;
  EXPECT_TRUE(reset.text.empty());
  EXPECT_EQ(provider_->calls("request_password_reset"), 1);

  auto factors = managed("POST", users() + "/p-dee/mfa-reset");
  ASSERT_EQ(factors.status, 204) << factors.text;
  EXPECT_EQ(provider_->calls("remove_totp"), 1);
  EXPECT_EQ(provider_->calls("remove_passkey"), 2);
}

// Heartbeats and the space's list: the owner reports in and is listed; a bad client id, another
// organisation and an unknown space are refused; an owner who never joined a space sees no list.
TEST_F(ManagedPeopleApiTest, PresenceIsReportedAndListed) {
  const std::string general = org_->owner().default_space_id;
  auto empty = managed("GET", presence_of(general));
  ASSERT_EQ(empty.status, 200) << empty.text;
  EXPECT_EQ(empty.text, R"({"items":[]})");

  auto beat = managed("PUT", my_presence(), R"({"client_id":"tab-1_A","state":"away"})");
  ASSERT_EQ(beat.status, 204) << beat.text;
  EXPECT_EQ(managed("PUT", my_presence(), R"({"client_id":"tab-2","state":"active"})").status, 204);
  auto listed = managed("GET", presence_of(general));
  ASSERT_EQ(listed.status, 200) << listed.text;
  EXPECT_EQ(listed.text, R"({"items":[{"user_id":")" + owner_id_ + R"(","presence":"active"}]})");

  EXPECT_EQ(managed("PUT", my_presence(), R"({"client_id":"tab-2","state":"offline"})").status, 204);
  EXPECT_EQ(managed("PUT", my_presence(), R"({"client_id":"tab-2","state":"offline"})").status, 204);
  EXPECT_EQ(managed("GET", presence_of(general)).json().at("items").at(0).at("presence"), "away");

  struct Case {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string code;
  } cases[] = {
      {"PUT", my_presence(), R"({"client_id":")" + std::string(64, 'a') + R"(","state":"away"})", 204, ""},
      {"PUT", my_presence(), R"({"client_id":")" + std::string(65, 'a') + R"(","state":"away"})", 422,
       "validation_failed"},
      {"PUT", my_presence(), R"({"client_id":"","state":"away"})", 422, "validation_failed"},
      {"PUT", my_presence(), R"({"client_id":"a.b","state":"away"})", 422, "validation_failed"},
      {"PUT", my_presence(), R"({"client_id":"a","state":"away","x":1})", 422, "invalid_body"},
      {"PUT", my_presence(), R"({"state":"away"})", 422, "invalid_body"},
      {"PUT", "/v1/organisations/other/me/presence", R"({"client_id":"a","state":"away"})", 404, "not_found"},
      {"GET", "/v1/organisations/other/spaces/" + general + "/presence", "", 404, "not_found"},
      {"GET", presence_of("nope"), "", 404, "not_found"},
  };
  for (const auto& c : cases) {
    auto answer = managed(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status) << c.target << " " << c.body << ": " << answer.text;
    if (answer.status == c.status && !c.code.empty()) {
      EXPECT_EQ(answer.code(), c.code) << c.body;
    }
  }

  // The owner may see a space they left, but not who is around in it.
  auto created = send("POST", "/v1/organisations/" + organisation_id_ + "/spaces", R"({"name":"Quiet"})");
  ASSERT_EQ(created.status, 201) << created.text;
  const std::string quiet(created.json().at("id").as_string());
  add_person("p-gil", store::Role::kMember, store::UserStatus::kActive, "s-gil");
  ASSERT_EQ(send("DELETE", "/v1/organisations/" + organisation_id_ + "/spaces/" + quiet + "/members/" + owner_id_)
                .status,
            204);
  auto unseen = managed("GET", presence_of(quiet));
  EXPECT_EQ(unseen.status, 404) << unseen.text;
  EXPECT_EQ(unseen.message(), "space not found");
}

}  // namespace
}  // namespace ruk::local
