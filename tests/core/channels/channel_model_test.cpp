// The channel model: the default channel's derived id and name, its creation on first need, and
// the events of member changes.
#include <gtest/gtest.h>

#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"

namespace ruk::channels {
namespace {

const std::string kOrg = "o";
const std::string kSpace = "s";

class ChannelModelTest : public ::testing::Test {
 protected:
  ChannelModelTest() {
    services_.stores = store::memory::memory_bundle(store::memory::MemoryStore::create());
    services_.clock = std::shared_ptr<const Clock>(&system_clock(), [](const Clock*) {});
  }

  void organisation(std::optional<store::Locale> locale) {
    store::OrganisationRecord record;
    record.id = kOrg;
    record.slug = "o";
    record.name = "O";
    record.default_locale = locale;
    ASSERT_TRUE(services_.stores.organisation_store->create_organisation(record, {}));
  }

  void channel(const std::string& id, const std::string& name, const std::string& space = kSpace) {
    store::ChannelRecord record;
    record.organisation_id = kOrg;
    record.workspace_id = space;
    record.id = id;
    record.name = name;
    ASSERT_EQ(services_.stores.channel_store->create_channel(record, {}, {}).value().kind,
              store::CreateChannelOutcome::Kind::kCreated);
  }

  domain::SpaceServices services_;
};

// Guards the derivation byte for byte (computed apart from this code) and its stability.
TEST(ChannelIds, TheDefaultChannelIdIsDerivedFromOrganisationAndSpace) {
  EXPECT_EQ(default_channel_id("o", "s"), "6d07636a-8e53-40e8-8a2f-6f9f4c6803d6");
  EXPECT_NE(default_channel_id("o", "t"), default_channel_id("o", "s"));
  store::ChannelRecord record;
  record.organisation_id = "o";
  record.workspace_id = "s";
  record.id = default_channel_id("o", "s");
  EXPECT_TRUE(is_default_channel(record));
  record.workspace_id = "t";
  EXPECT_FALSE(is_default_channel(record));
}

// Guards the name in the organisation's language, English without one.
TEST_F(ChannelModelTest, TheDefaultChannelIsNamedInTheOrganisationsLanguage) {
  const std::pair<std::optional<store::Locale>, std::string> cases[] = {
      {store::Locale::kFr, "G\xC3\xA9n\xC3\xA9ral"}, {std::nullopt, "General"}, {store::Locale::kEs, "General"},
      {store::Locale::kDe, "Allgemein"}};
  for (const auto& [locale, name] : cases) {
    services_.stores = store::memory::memory_bundle(store::memory::MemoryStore::create());
    organisation(locale);
    EXPECT_EQ(ensure_default_channel(services_, kOrg, kSpace).value().name, name);
  }
}

// Guards the numbered names when the name is taken (ignoring case), then the id's prefix.
TEST_F(ChannelModelTest, TakenNamesMoveToTheNextAttempt) {
  organisation(std::nullopt);
  channel("c1", "general");
  EXPECT_EQ(ensure_default_channel(services_, kOrg, kSpace).value().name, "General 2");

  const std::string other = "s2";
  channel("d1", "General", other);
  for (int n = 2; n <= 5; ++n) channel("d" + std::to_string(n), "General " + std::to_string(n), other);
  const auto created = ensure_default_channel(services_, kOrg, other).value();
  EXPECT_EQ(created.name, "General " + default_channel_id(kOrg, other).substr(0, 8));
}

// Guards the creation on first need (once, by the system, with an empty "by"), and a channel of
// another space never being answered for this one.
TEST_F(ChannelModelTest, LoadingTheDefaultChannelStoresItOnce) {
  organisation(std::nullopt);
  const std::string id = default_channel_id(kOrg, kSpace);
  EXPECT_FALSE(services_.stores.channel_store->get_channel(kOrg, id).value());
  const auto loaded = load_space_channel(services_, kOrg, kSpace, id).value();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->created_by, (store::ActorRef{store::ActorType::kSystem, "ruk"}));
  EXPECT_EQ(loaded->membership, store::ChannelMembership::kOpen);
  EXPECT_EQ(load_space_channel(services_, kOrg, kSpace, id).value(), loaded);

  std::vector<std::string> subjects;
  for (std::int32_t shard = 0; shard < 16; ++shard) {
    const auto page = services_.stores.outbox_store
                          ->list_unpublished_outbox(shard, std::nullopt, Instant::from_unix_seconds(1LL << 40), 100)
                          .value();
    for (const auto& event : page.events) subjects.push_back(event.subject);
  }
  EXPECT_EQ(subjects, std::vector<std::string>{"ruk.events.v1.channel.created"});

  channel("c-elsewhere", "Elsewhere", "s2");
  EXPECT_EQ(load_space_channel(services_, kOrg, kSpace, "c-elsewhere").value(), std::nullopt);
  EXPECT_EQ(load_space_channel(services_, kOrg, kSpace, "missing").value(), std::nullopt);
}

// Guards the member events' subjects and where they are filed.
TEST(ChannelMemberEvents, AddedAndRemovedCarryTheChannelsPlace) {
  store::ChannelRecord channel;
  channel.organisation_id = kOrg;
  channel.workspace_id = kSpace;
  channel.id = "c1";
  const auto added = build_channel_member_added_event(std::string("u1"), channel, "u1", "ruk");
  const auto removed = build_channel_member_removed_event(std::nullopt, channel, "u2", "platform");
  EXPECT_EQ(added.subject, "ruk.events.v1.channel.member_added");
  EXPECT_EQ(removed.subject, "ruk.events.v1.channel.member_removed");
  EXPECT_EQ(added.organisation_id, kOrg);
}

}  // namespace
}  // namespace ruk::channels
