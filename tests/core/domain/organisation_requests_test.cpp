// Organisations created, read and changed, people listed, and one's own profile changed, over both
// stores, with an identity provider that offers what these operations ask of it.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/organisation_admin.hpp"
#include "ruk/core/domain/organisation_people.hpp"
#include "ruk/core/domain/own_profile.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "scripted_provider.hpp"

namespace ruk::domain::testing {
namespace {

using identity::AuthMode;
using store::Role;

class OrganisationRequests : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    provider_ = std::make_shared<identity::testing::ScriptedProvider>();
    services_.identity = provider_;
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
  }
  store::OrganisationRecord stored(const std::string& id) {
    return services_.stores.organisation_store->get_organisation(id).value().value();
  }
  static PageReader page(std::uint32_t limit = 25) {
    return [limit] { return SpaceResult<store::PageRequest>(store::PageRequest{std::nullopt, limit}); };
  }

  std::shared_ptr<identity::testing::ScriptedProvider> provider_;
  store::UserRecord owner_;
};

// A change writes only the fields it carries, so two changes of different fields both hold; a
// change with one bad field writes nothing at all.
TEST_P(OrganisationRequests, AChangeWritesOnlyItsFields) {
  const Caller owner = caller_of(owner_);
  ASSERT_TRUE(update_organisation(services_, owner, "o1", {.name = "Acme"}));
  ASSERT_TRUE(update_organisation(services_, owner, "o1", {.default_locale = store::Locale::kDe}));
  EXPECT_EQ(stored("o1").name, "Acme");
  EXPECT_EQ(stored("o1").default_locale, store::Locale::kDe);

  auto refused = update_organisation(services_, owner, "o1", {.name = "", .default_locale = store::Locale::kFr});
  ASSERT_FALSE(refused);
  EXPECT_EQ(code_of(refused.error()), "validation_failed");
  EXPECT_EQ(stored("o1").default_locale, store::Locale::kDe);

  const Caller member = caller_of(make_user("o1", "u2", Role::kMember));
  EXPECT_EQ(code_of(update_organisation(services_, member, "o1", {.name = "Mine"}).error()), "forbidden");
  EXPECT_EQ(code_of(update_organisation(services_, owner, "o2", {.name = "Theirs"}).error()), "not_found");
}

// Only a platform administrator creates organisations; slugs are normalised, checked and unique.
TEST_P(OrganisationRequests, OrganisationsAreCreatedByPlatformAdministrators) {
  EXPECT_EQ(code_of(create_organisation(services_, caller_of(owner_), AuthMode::kLocal, {"Beta", "beta", {}}).error()),
            "forbidden");
  auto admin = owner_;
  admin.platform_admin = true;
  auto created = create_organisation(services_, caller_of(admin), AuthMode::kLocal, {"Beta", "  Beta-Team ", {}});
  ASSERT_TRUE(created) << code_of(created.error());
  EXPECT_EQ(created->slug, "beta-team");
  EXPECT_EQ(stored(created->id).name, "Beta");
  EXPECT_EQ(code_of(create_organisation(services_, caller_of(admin), AuthMode::kLocal, {"B", "beta-team", {}}).error()),
            "slug_taken");
  for (const char* bad : {"ab", "-abc", "abc-", "a_b_c"}) {
    EXPECT_EQ(code_of(create_organisation(services_, caller_of(admin), AuthMode::kLocal, {"B", bad, {}}).error()),
              "validation_failed")
        << bad;
  }
  auto listed = list_organisations(services_, caller_of(admin), page());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->items.size(), 2u);
  auto own = list_organisations(services_, caller_of(owner_), page());
  ASSERT_TRUE(own);
  ASSERT_EQ(own->items.size(), 1u);
  EXPECT_EQ(own->items[0].id, "o1");
}

// People are listed by e-mail, a page at a time, and searched by a prefix of the e-mail or name.
TEST_P(OrganisationRequests, PeopleAreListedAndSearched) {
  make_user("o1", "u-zed", Role::kMember);  // u-zed@example.org
  auto everyone = list_users(services_, caller_of(owner_), "o1", std::nullopt, page(1));
  ASSERT_TRUE(everyone) << code_of(everyone.error());
  EXPECT_EQ(everyone->items.size(), 1u);
  EXPECT_TRUE(everyone->next_key.has_value());
  auto found = list_users(services_, caller_of(owner_), "o1", std::string("U-Z"), page());
  ASSERT_TRUE(found);
  ASSERT_EQ(found->items.size(), 1u);
  EXPECT_EQ(found->items[0].id, "u-zed");
  EXPECT_EQ(code_of(list_users(services_, caller_of(owner_), "o2", std::nullopt, page()).error()), "not_found");
}

// One's own name is renamed at the provider first; a provider failure writes nothing, and SCIM or
// an external issuer owning the name refuses the change.
TEST_P(OrganisationRequests, OwnProfileChanges) {
  auto renamed = update_own_profile(services_, caller_of(owner_), AuthMode::kZitadel,
                                    {.display_name = "Ada L.", .locale = std::optional(store::Locale::kFr)});
  ASSERT_TRUE(renamed) << code_of(renamed.error());
  EXPECT_EQ(renamed->display_name, "Ada L.");
  auto stored_user = services_.stores.user_store->get_user("o1", "u-owner").value().value();
  EXPECT_EQ(stored_user.locale, std::optional<std::string>("fr"));

  provider_->failures.emplace("rename_user", identity::IdentityError::unavailable("down"));
  auto failed = update_own_profile(services_, caller_of(stored_user), AuthMode::kZitadel, {.display_name = "Other"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(services_.stores.user_store->get_user("o1", "u-owner").value()->display_name, "Ada L.");

  EXPECT_EQ(code_of(update_own_profile(services_, caller_of(stored_user), AuthMode::kExternal, {.display_name = "X"})
                        .error()),
            "unsupported");
  neighbours_->scim["u-owner"] = {};
  EXPECT_EQ(code_of(update_own_profile(services_, caller_of(stored_user), AuthMode::kZitadel, {.display_name = "X"})
                        .error()),
            "managed_by_scim");
  // Clearing the language needs no provider and leaves the name alone.
  auto cleared = update_own_profile(services_, caller_of(stored_user), AuthMode::kZitadel,
                                    {.locale = std::optional<std::optional<store::Locale>>(std::in_place)});
  ASSERT_TRUE(cleared) << code_of(cleared.error());
  EXPECT_FALSE(cleared->locale.has_value());
}

RUK_DOMAIN_SUITE(OrganisationRequests);

}  // namespace
}  // namespace ruk::domain::testing
