// Members of a space, the space's own service identity, logos and avatars, and who may still read
// a conversation, over both stores.
#include <gtest/gtest.h>

#include <thread>

#include "domain_fixture.hpp"
#include "ruk/core/domain/conversation_readers.hpp"
#include "ruk/core/domain/images.hpp"
#include "ruk/core/domain/members.hpp"
#include "ruk/core/domain/space_identity.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/events/v1/spaces.pb.h"
#include "ruk/core/keys/service_identities.hpp"
#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::WorkspaceRole;

class Members : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    space_ = make_space("o1", "s1", "Planning");
  }
  store::UserRecord owner_;
  store::WorkspaceRecord space_;
};

TEST_P(Members, TheLimitAllowsExactlyTenThousand) {
  for (int i = 0; i < 9'999; i += 1'000) {
    std::vector<store::WorkspaceMemberRecord> batch;
    for (int j = i; j < std::min(i + 1'000, 9'999); ++j) {
      store::WorkspaceMemberRecord m;
      m.organisation_id = "o1";
      m.workspace_id = "s1";
      m.user_id = "m" + std::to_string(10'000 + j);
      m.joined_at = now();
      m.updated_at = now();
      batch.push_back(m);
    }
    ASSERT_TRUE(services_.stores.workspace_store->put_member(batch, {}, {}));
  }
  EXPECT_TRUE(check_member_limit(services_, "o1", "s1", 1));
  EXPECT_EQ(check_member_limit(services_, "o1", "s1", 2).error().message(),
            "a space can have at most 10000 members");
}

// Guards the self-join's rules and that its member, event and audit entry are written together.
TEST_P(Members, OwnersAndAdminsJoinThemselvesWithAReason) {
  auto joined = self_join_space(services_, caller_of(owner_), "o1", "s1", std::nullopt, std::string("  "));
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(joined->workspace_role, WorkspaceRole::kViewer);
  EXPECT_EQ(joined->joined_via, store::JoinedVia::kSelfJoin);
  EXPECT_EQ(code_of(self_join_space(services_, caller_of(owner_), "o1", "s1", std::nullopt, std::nullopt).error()),
            "already_member");
  EXPECT_EQ(event_types(), (std::vector<std::string>{"workspace_member.self_joined"}));
  const auto audit = services_.stores.audit_store->list_audit("o1", "u-owner", 10).value();
  ASSERT_EQ(audit.size(), 1u);

  auto admin = make_user("o1", "u-admin", Role::kAdmin);
  EXPECT_EQ(self_join_space(services_, caller_of(admin), "o1", "s1", WorkspaceRole::kAdmin, std::string(501, 'r'))
                .error()
                .as<InvalidInput>()
                ->reason,
            "too_long");
  auto with_reason = self_join_space(services_, caller_of(admin), "o1", "s1", WorkspaceRole::kAdmin, std::string("audit"));
  ASSERT_TRUE(with_reason);
  EXPECT_EQ(with_reason->workspace_role, WorkspaceRole::kAdmin);
  auto member = make_user("o1", "u-member", Role::kMember);
  EXPECT_EQ(code_of(self_join_space(services_, caller_of(member), "o1", "s1", std::nullopt, std::nullopt).error()),
            "not_found");
}

TEST(AuditEntries, TakeTheirPartsFromTheEvent) {
  events::EventEnvelope envelope;
  envelope.id = "e1";
  envelope.organisation_id = "o1";
  envelope.workspace_id = "s1";
  envelope.actor_user_id = "u1";
  envelope.actor_type = 5;
  envelope.occurred_at = events::Timestamp{1'700'000'000, 5};
  events::v1::WorkspaceMemberSelfJoined joined;
  joined.set_user_id("u1");
  envelope.payload = events::Payload::of<events::PayloadKind::workspace_member_self_joined>(std::move(joined));
  const auto encoded = events::encode_event_envelope(envelope);
  auto entry = audit_entry_from_event("subject", encoded, {86'400, 0}, Instant::from_unix_seconds(1));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->actor_type, "platform_admin");
  EXPECT_EQ(entry->target_id, "u1");
  EXPECT_EQ(entry->occurred_at, Instant::from_unix_nanos(1'700'000'000'000'000'005));
  EXPECT_EQ(entry->conversation_id, std::nullopt);
  envelope.payload = events::Payload::of<events::PayloadKind::workspace_purged>(events::v1::WorkspacePurged());
  EXPECT_FALSE(audit_entry_from_event("s", events::encode_event_envelope(envelope), {}, Instant()));
  EXPECT_FALSE(audit_entry_from_event("s", "not an envelope", {}, Instant()));
}

TEST_P(Members, CandidatesAndViews) {
  make_user("o1", "u-gone", Role::kMember, store::UserStatus::kDeactivated);
  make_user("o1", "u-new", Role::kMember);
  add_member(space_, "u-owner", WorkspaceRole::kAdmin);
  auto outcome = [&](const std::string& id, std::optional<std::string> own) {
    return classify_member_candidate(services_, "o1", "s1", id, own).value();
  };
  EXPECT_EQ(std::get<CandidateRefusal>(outcome("nobody", std::nullopt)), CandidateRefusal::kUnknownUser);
  EXPECT_EQ(std::get<CandidateRefusal>(outcome("u-gone", std::nullopt)), CandidateRefusal::kDeactivatedUser);
  EXPECT_EQ(std::get<AlreadyMember>(outcome("u-owner", "u-owner")).member.workspace_role, WorkspaceRole::kAdmin);
  EXPECT_EQ(std::get<CandidateRefusal>(outcome("u-new", "u-new")), CandidateRefusal::kCallerThemself);
  EXPECT_EQ(std::get<store::UserRecord>(outcome("u-new", "u-owner")).id, "u-new");

  store::WorkspaceMemberRecord orphan;
  orphan.organisation_id = "o1";
  orphan.workspace_id = "s1";
  orphan.user_id = "u-vanished";
  const auto view = load_member_view(services_, orphan).value();
  EXPECT_EQ(view.display_name, "");
  EXPECT_EQ(view.user_status, store::UserStatus::kDeactivated);
}

// The space's identity: one however many ask at once, always exactly an editor, named after the
// space as it is now.
TEST_P(Members, TheSpaceIdentityIsMadeOnceAndKeptAnEditor) {
  if (GetParam().name == "Sqlite") {
    // The Local organisation's store keeps no service identities and refuses to make one.
    EXPECT_TRUE(code_of(ensure_space_identity(services_, space_).error()).starts_with("store:"));
    return;
  }
  std::vector<std::jthread> racers;
  std::vector<std::string> ids(4);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    racers.emplace_back([&, i] {
      auto identity = ensure_space_identity(services_, space_);
      if (identity) ids[i] = identity->id;
    });
  }
  racers.clear();
  const auto listed = services_.stores.service_identity_store->list_service_identities("o1").value();
  ASSERT_EQ(listed.size(), 1u);
  for (const auto& id : ids) {
    if (!id.empty()) {
      EXPECT_EQ(id, listed[0].id);
    }
  }
  EXPECT_EQ(listed[0].name, "Flows \xc2\xb7 Planning");

  add_member(space_, listed[0].id, WorkspaceRole::kAdmin);
  ASSERT_TRUE(ensure_space_identity(services_, space_));
  EXPECT_EQ(services_.stores.workspace_store->get_member("o1", "s1", listed[0].id)->value().workspace_role,
            WorkspaceRole::kEditor);
  auto member = services_.stores.workspace_store->get_member("o1", "s1", listed[0].id)->value();
  member.member_type = store::MemberType::kServiceIdentity;
  EXPECT_EQ(code_of(refuse_managed_identity(services_, member).error()), "managed_identity");

  auto renamed = space_;
  renamed.name = "Renamed";
  renamed.revision = 2;
  ASSERT_TRUE(services_.stores.workspace_store->update_workspace(renamed, space_.name, {}));
  EXPECT_EQ(service_identity_display_name(services_, listed[0]).value(), "Flows \xc2\xb7 Renamed");

  neighbours_->share_spaces.push_back({"s1", "parent", "", "", "", "", ""});
  EXPECT_EQ(code_of(ensure_space_identity(services_, space_).error()), "share_workspace");
}

TEST(SpaceIdentityNames, AreCutByCharacters) {
  EXPECT_EQ(count_code_points(keys::flows_display_name(std::string(90, 'x'))), 80u);
  const std::string name = keys::flows_display_name(std::string(100, 'x') + "\xc3\xa5");
  EXPECT_TRUE(is_valid_utf8(keys::flows_display_name(std::string(71, 'x') + "\xc3\xa5\xc3\xa5\xc3\xa5")));
  EXPECT_EQ(name.substr(0, 9), "Flows \xc2\xb7 ");
}

// Guards the fault mend: the logo in use is never handed to the reclaim, not even when a write
// fails after the same picture was uploaded again.
TEST_P(Members, LogosAndAvatarsReclaimOnlyWhatIsNoLongerUsed) {
  const store::ImageName a{std::string(64, 'a') + ".png"};
  const store::ImageName b{std::string(64, 'b') + ".svg"};
  ASSERT_TRUE(set_organisation_logo_ref(services_, "o1", a, std::nullopt));
  ASSERT_TRUE(set_organisation_logo_ref(services_, "o1", a, a));
  EXPECT_TRUE(neighbours_->reclaimed().empty());
  auto removed = set_organisation_logo_ref(services_, "o1", std::nullopt, a);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->logo);
  EXPECT_EQ(neighbours_->reclaimed(), (std::vector<std::pair<ImageKind, std::string>>{{ImageKind::kLogo, a.value}}));
  ASSERT_TRUE(set_organisation_logo_ref(services_, "o1", a, std::nullopt));
  auto failing = std::make_shared<WrappedOrganisations>(services_.stores.organisation_store);
  failing->fail_logo = true;
  services_.stores.organisation_store = failing;
  EXPECT_FALSE(set_organisation_logo_ref(services_, "o1", a, a));  // the same picture, uploaded again
  EXPECT_EQ(neighbours_->reclaimed().size(), 1u);
  EXPECT_FALSE(set_organisation_logo_ref(services_, "o1", b, a));
  EXPECT_EQ(neighbours_->reclaimed().back(), std::make_pair(ImageKind::kLogo, b.value));

  SpaceSettings settings;
  settings.app_base = "https://app.example";
  EXPECT_EQ(asset_url(settings, AssetKind::kLogos, "o1", a), "https://app.example/api/v1/assets/logos/o1/" + a.value);
  settings.public_api_base = "https://api.example";
  EXPECT_EQ(asset_url(settings, AssetKind::kAvatars, "o1", b), "https://api.example/v1/assets/avatars/o1/" + b.value);

  ASSERT_TRUE(set_user_avatar_ref(services_, caller_of(owner_), a));
  const auto events = event_types().size();
  ASSERT_TRUE(set_user_avatar_ref(services_, caller_of(owner_), a));
  EXPECT_EQ(event_types().size(), events);  // the same picture writes nothing
  ASSERT_TRUE(set_user_avatar_ref(services_, caller_of(owner_), b));
  EXPECT_EQ(neighbours_->reclaimed().back(), std::make_pair(ImageKind::kAvatar, a.value));
}

TEST_P(Members, ConversationReaders) {
  make_user("o1", "u-reader", Role::kMember);
  make_user("o1", "u-gone", Role::kMember, store::UserStatus::kDeactivated);
  make_user("o1", "u-invited", Role::kMember, store::UserStatus::kInvited);
  for (const auto* id : {"u-reader", "u-gone", "u-invited"}) add_member(space_, id, WorkspaceRole::kEditor);
  store::ConversationRecord conversation;
  conversation.organisation_id = "o1";
  conversation.user_id = "u-reader";
  conversation.workspace_id = "s1";
  auto reads = [&](const std::string& user) { return user_can_read_conversation(services_, conversation, user).value(); };
  EXPECT_TRUE(reads("u-reader"));
  EXPECT_FALSE(reads("u-gone"));
  EXPECT_FALSE(reads("u-owner"));  // not a member
  conversation.user_id = "u-invited";
  EXPECT_TRUE(reads("u-invited"));
  conversation.workspace_id.reset();
  EXPECT_FALSE(reads("u-reader"));
  conversation.workspace_id = "s1";
  auto deleted = read_space("o1", "s1");
  deleted.deletion = store::WorkspaceDeletion{now(), "x", now().plus(std::chrono::hours(1)), true};
  ASSERT_TRUE(services_.stores.workspace_store->mark_workspace_deleted(deleted, deleted.revision, {}).value());
  EXPECT_FALSE(reads("u-invited"));
}

RUK_DOMAIN_SUITE(Members);

}  // namespace
}  // namespace ruk::domain::testing
