// Contract of OrganisationStore and UserStore: slugs and e-mails are claimed once, updates are
// optimistic, the last active owner stays, and user_count follows every user change.
#include "contract/contract_base.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::store::testing {

class OrganisationUserContract : public StoreContract {
 protected:
  OrganisationStore& orgs() { return *stores().organisation_store; }
  UserStore& users() { return *stores().user_store; }
  std::uint64_t user_count(const std::string& org) { return orgs().get_organisation(org).value()->user_count; }
};

// A lost slug claim stores neither the organisation nor its events.
TEST_P(OrganisationUserContract, TakenSlugIsAConflictAndLeavesNothing) {
  const OutboxEvent first[] = {make_event("e1")};
  ASSERT_TRUE(orgs().create_organisation(make_organisation("o1", "acme"), first).has_value());
  const OutboxEvent second[] = {make_event("e2")};
  RUK_EXPECT_CONFLICT(orgs().create_organisation(make_organisation("o2", "acme"), second), "organisation slug");
  EXPECT_FALSE(orgs().get_organisation("o2").value().has_value());
  EXPECT_EQ(orgs().get_organisation_by_slug("acme").value()->id, "o1");
  EXPECT_FALSE(orgs().get_organisation_by_slug("nope").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"e1"});
}

TEST_P(OrganisationUserContract, ListsBySlugPageByPage) {
  for (auto [id, slug] : {std::pair{"o3", "c"}, {"o1", "a"}, {"o2", "b"}})
    ASSERT_TRUE(orgs().create_organisation(make_organisation(id, slug), {}).has_value());
  auto first = orgs().list_organisations(PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].slug, "a");
  EXPECT_EQ(first.next_cursor, "b");
  auto second = orgs().list_organisations(PageRequest{first.next_cursor, 2}).value();
  ASSERT_EQ(second.items.size(), 1u);
  EXPECT_EQ(second.items[0].slug, "c");
  EXPECT_FALSE(second.next_cursor.has_value());
  EXPECT_TRUE(orgs().list_organisations(PageRequest{std::nullopt, 0}).value().items.empty());
}

TEST_P(OrganisationUserContract, UpdatesTouchOnlyTheirFields) {
  OrganisationRecord org = make_organisation("o1", "acme");
  org.login_config.allowed_domains = {"a.com", "b.com"};
  ASSERT_TRUE(orgs().create_organisation(org, {}).has_value());

  OrganisationRecord changed = org;
  changed.name = "New";
  changed.slug = "other";
  changed.user_count = 99;
  changed.login_config.mfa_required = true;
  ASSERT_TRUE(orgs().update_organisation(changed, {}).has_value());
  auto stored = orgs().get_organisation("o1").value().value();
  EXPECT_EQ(stored.name, "New");
  EXPECT_EQ(stored.slug, "acme");
  EXPECT_EQ(stored.user_count, 0u);
  EXPECT_FALSE(stored.login_config.mfa_required);

  LoginConfigRecord reordered = org.login_config;
  std::swap(reordered.allowed_domains[0], reordered.allowed_domains[1]);
  LoginConfigRecord next = org.login_config;
  next.sso_enforced = true;
  const OutboxEvent events[] = {make_event("swap")};
  EXPECT_FALSE(orgs().swap_login_config("o1", reordered, next, now(), events).value());
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_TRUE(orgs().swap_login_config("o1", org.login_config, next, now(), events).value());
  EXPECT_TRUE(orgs().get_organisation("o1").value()->login_config.sso_enforced);

  ASSERT_TRUE(orgs().set_organisation_logo("o1", std::nullopt, now(), {}).has_value());
  auto missing = orgs().set_app_approval("nope", AppApproval::kOrgAdmins, now(), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "organisation missing");
}

// A profile change writes only the fields it carries: two changes of different fields both stay.
TEST_P(OrganisationUserContract, ProfileChangesWriteOnlyTheirFields) {
  OrganisationRecord org = make_organisation("o1", "acme");
  org.brand_color = "#112233";
  ASSERT_TRUE(orgs().create_organisation(org, {}).has_value());
  OrganisationProfileChange rename;
  rename.name = "Renamed";
  rename.updated_at = now();
  const OutboxEvent events[] = {make_event("renamed")};
  auto written = orgs().change_organisation_profile("o1", rename, events).value();
  EXPECT_EQ(written.name, "Renamed");
  EXPECT_EQ(written.brand_color, "#112233");

  OrganisationProfileChange policy;
  policy.members_create_workspaces = false;
  policy.brand_color = std::optional<std::string>();
  policy.default_locale = Locale::kDe;
  policy.updated_at = now();
  ASSERT_TRUE(orgs().change_organisation_profile("o1", policy, {}).has_value());
  auto stored = orgs().get_organisation("o1").value().value();
  EXPECT_EQ(stored.name, "Renamed");
  EXPECT_FALSE(stored.members_create_workspaces);
  EXPECT_FALSE(stored.brand_color.has_value());
  EXPECT_EQ(stored.default_locale, Locale::kDe);
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"renamed"});
  auto missing = orgs().change_organisation_profile("nope", rename, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "organisation missing");
}

TEST_P(OrganisationUserContract, UserEmailIsClaimedOncePerOrganisation) {
  ASSERT_TRUE(orgs().create_organisation(make_organisation("o1", "acme"), {}).has_value());
  ASSERT_TRUE(users().create_user(make_user("o1", "u1", "a@x"), {}).has_value());
  const OutboxEvent events[] = {make_event("dup")};
  RUK_EXPECT_CONFLICT(users().create_user(make_user("o1", "u2", "a@x"), events), "user email");
  EXPECT_TRUE(outbox_ids().empty());
  ASSERT_TRUE(users().create_user(make_user("o2", "u2", "a@x"), {}).has_value());
  ASSERT_TRUE(users().create_user(make_user("o1", "u3", "c@x", Role::kMember, UserStatus::kDeactivated), {})
                  .has_value());
  EXPECT_EQ(user_count("o1"), 1u);
  EXPECT_EQ(users().find_user_by_email("o1", "a@x").value()->id, "u1");
}

TEST_P(OrganisationUserContract, UpdateIsOptimisticAndKeepsTheLastOwner) {
  ASSERT_TRUE(orgs().create_organisation(make_organisation("o1", "acme"), {}).has_value());
  const UserRecord owner = make_user("o1", "u1", "a@x", Role::kOwner);
  ASSERT_TRUE(users().create_user(owner, {}).has_value());

  UserRecord demoted = owner;
  demoted.role = Role::kAdmin;
  RUK_EXPECT_CONFLICT(users().update_user(owner, demoted, {}), "last owner");

  UserRecord stale = owner;
  stale.status = UserStatus::kInvited;
  RUK_EXPECT_CONFLICT(users().update_user(stale, owner, {}), "user changed");

  // Another writer renames the user; a locale change made from the older copy keeps that name.
  UserRecord renamed = owner;
  renamed.display_name = "Renamed";
  ASSERT_TRUE(users().update_user(owner, renamed, {}).has_value());
  UserRecord localised = owner;
  localised.locale = "de";
  localised.email = "other@x";
  ASSERT_TRUE(users().update_user(owner, localised, {}).has_value());
  auto stored = users().get_user("o1", "u1").value().value();
  EXPECT_EQ(stored.display_name, "Renamed");
  EXPECT_EQ(stored.locale, "de");
  EXPECT_EQ(stored.email, "a@x");

  ASSERT_TRUE(users().create_user(make_user("o1", "u2", "b@x", Role::kOwner), {}).has_value());
  EXPECT_EQ(users().count_active_owners("o1").value(), 2u);
  EXPECT_EQ(user_count("o1"), 2u);
  ASSERT_TRUE(users().update_user(stored, demoted, {}).has_value());
  EXPECT_EQ(users().count_active_owners("o1").value(), 1u);
}

TEST_P(OrganisationUserContract, UserCountFollowsDeactivationAndDeletion) {
  ASSERT_TRUE(orgs().create_organisation(make_organisation("o1", "acme"), {}).has_value());
  const UserRecord user = make_user("o1", "u1", "a@x");
  ASSERT_TRUE(users().create_user(user, {}).has_value());
  EXPECT_EQ(user_count("o1"), 1u);
  UserRecord off = user;
  off.status = UserStatus::kDeactivated;
  ASSERT_TRUE(users().update_user(user, off, {}).has_value());
  EXPECT_EQ(user_count("o1"), 0u);
  ASSERT_TRUE(users().update_user(off, user, {}).has_value());
  EXPECT_EQ(user_count("o1"), 1u);
  ASSERT_TRUE(users().update_user(user, off, {}).has_value());
  const UserRecord other = make_user("o1", "u2", "b@x");
  ASSERT_TRUE(users().create_user(other, {}).has_value());
  EXPECT_EQ(user_count("o1"), 1u);

  // A deletion counts by the stored row, whatever the caller's copy says: the copy of u1 still
  // says active (u1 is deactivated), the copy of u2 says deactivated (u2 is active).
  const OutboxEvent events[] = {make_event("deleted")};
  ASSERT_TRUE(users().delete_user(user, events).has_value());
  EXPECT_EQ(user_count("o1"), 1u);
  EXPECT_FALSE(users().get_user("o1", "u1").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"deleted"});
  UserRecord stale_other = other;
  stale_other.status = UserStatus::kDeactivated;
  ASSERT_TRUE(users().delete_user(stale_other, {}).has_value());
  EXPECT_EQ(user_count("o1"), 0u);

  const OutboxEvent again[] = {make_event("again")};
  ASSERT_TRUE(users().delete_user(user, again).has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"deleted"});
}

TEST_P(OrganisationUserContract, ListsUsersByEmailWithSearch) {
  for (auto [id, email, name] : {std::tuple{"u1", "b@x", "bob"}, {"u2", "a@x", "ann"}, {"u3", "c@x", "carl"}}) {
    UserRecord u = make_user("o1", id, email);
    u.search_prefixes = {std::string(1, email[0]), name};
    std::sort(u.search_prefixes.begin(), u.search_prefixes.end());
    ASSERT_TRUE(users().create_user(u, {}).has_value());
  }
  auto page = users().list_users_after_email("o1", PageRequest{std::nullopt, 2}, std::nullopt).value();
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[1].email_lower, "b@x");
  EXPECT_EQ(page.next_cursor, "b@x");
  auto rest = users().list_users_after_email("o1", PageRequest{page.next_cursor, 2}, std::nullopt).value();
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_FALSE(rest.next_cursor.has_value());
  auto found = users().list_users_after_email("o1", PageRequest{std::nullopt, 10}, std::string("CARL")).value();
  ASSERT_EQ(found.items.size(), 1u);
  EXPECT_EQ(found.items[0].id, "u3");

  UserRecord with_identity = make_user("o2", "u9", "z@x");
  with_identity.identity = UserIdentity{"iss", "sub"};
  ASSERT_TRUE(users().create_user(with_identity, {}).has_value());
  EXPECT_EQ(users().find_users_by_identity(UserIdentity{"iss", "sub"}).value(),
            (std::vector<UserRef>{{"o2", "u9"}}));
}

RUK_STORE_CONTRACT(OrganisationUserContract);

}  // namespace ruk::store::testing
