// Contract of push subscriptions, member entries, the audit log and data exports.
#pragma once

#include "contract/contract_base.hpp"
#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/data_export_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/push_subscription_store.hpp"

namespace ruk::store::testing {

template <class F>
class PeopleContentContract : public StoreContract<F> {
 protected:
  PushSubscriptionRecord push(const std::string& id, Instant created) {
    PushSubscriptionRecord p;
    p.organisation_id = "org";
    p.user_id = "u1";
    p.id = id;
    p.endpoint = "https://push.example/" + id;
    p.locale = "en";
    p.created_at = created;
    p.updated_at = created;
    return p;
  }
  AuditRecord audit(const std::string& id, Instant occurred, RetentionSpan retention = {}) {
    AuditRecord a;
    a.organisation_id = "org";
    a.occurred_at = occurred;
    a.event_id = id;
    a.subject = "user.updated";
    a.actor_type = "system";
    a.target_type = "user";
    a.target_id = "u1";
    a.envelope = "bytes";
    a.retention = retention;
    return a;
  }
  DataExportRecord data_export(const std::string& id, const std::string& requester) {
    DataExportRecord d;
    d.organisation_id = "org";
    d.id = id;
    d.subject_user_id = requester;
    d.requested_by = requester;
    d.locale = "en";
    d.created_at = this->now();
    return d;
  }
};
TYPED_TEST_SUITE_P(PeopleContentContract);

TYPED_TEST_P(PeopleContentContract, PushSubscriptionsKeepTheirFirstCreation) {
  auto& push = *this->stores().push_subscription_store;
  const Instant t = this->now();
  ASSERT_TRUE(push.put_push_subscription(this->push("b", t)).has_value());
  ASSERT_TRUE(push.put_push_subscription(this->push("a", t)).has_value());
  ASSERT_TRUE(push.put_push_subscription(this->push("c", t.minus(std::chrono::seconds(1)))).has_value());
  auto again = this->push("c", t.plus(std::chrono::hours(1)));
  again.locale = "de";
  ASSERT_TRUE(push.put_push_subscription(again).has_value());
  auto listed = push.list_push_subscriptions("org", "u1").value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "c");
  EXPECT_EQ(listed[0].locale, "de");
  EXPECT_EQ(listed[0].created_at, t.minus(std::chrono::seconds(1)));
  EXPECT_EQ(listed[1].id, "a");

  ASSERT_TRUE(push.update_push_subscription("org", "u1", "a", std::nullopt, 3).has_value());
  ASSERT_TRUE(push.update_push_subscription("org", "u1", "ghost", t, 1).has_value());
  auto a = push.list_push_subscriptions("org", "u1").value()[1];
  EXPECT_EQ(a.failures, 3u);
  EXPECT_FALSE(a.last_success_at.has_value());
  EXPECT_TRUE(push.delete_push_subscription("org", "u1", "a").value());
  EXPECT_FALSE(push.delete_push_subscription("org", "u1", "a").value());
  ASSERT_TRUE(push.delete_user_push_subscriptions("org", "u1").has_value());
  EXPECT_TRUE(push.list_push_subscriptions("org", "u1").value().empty());
}

// Entries within the same millisecond are paged without skipping any (the key keeps nanoseconds).
TYPED_TEST_P(PeopleContentContract, MemberEntriesPageByExactActivity) {
  auto& people = *this->stores().people_store;
  const Instant base = Instant::from_unix_millis(1'700'000'000'123);
  const std::pair<const char*, std::int64_t> rows[] = {{"a", 100}, {"b", 300}, {"c", 300}, {"d", 200}};
  for (auto [conv, extra_ns] : rows) {
    ConversationMemberEntry e{"org", "ws", "u1", conv, ConversationKind::kDirect, std::string("agent:x"),
                              std::nullopt, base.plus(std::chrono::nanoseconds(extra_ns))};
    ASSERT_TRUE(people.put_member_entry(e).has_value());
  }
  std::vector<std::string> seen;
  PageRequest page{std::nullopt, 1};
  for (int i = 0; i < 10; ++i) {
    auto result = people.list_member_entries("org", "ws", "u1", page).value();
    for (const auto& e : result.items) seen.push_back(e.conversation_id);
    if (!result.next_cursor) break;
    page.cursor = result.next_cursor;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "d", "a"}));

  ConversationMemberEntry replaced{"org", "ws", "u1", "a", std::nullopt, std::nullopt, NotifyLevel::kMentions,
                                   base.plus(std::chrono::seconds(1))};
  ASSERT_TRUE(people.put_member_entry(replaced).has_value());
  auto first = people.list_member_entries("org", "ws", "u1", PageRequest{std::string("garbage"), 1}).value();
  ASSERT_EQ(first.items.size(), 1u);
  EXPECT_EQ(first.items[0], replaced);
  EXPECT_TRUE(people.list_member_entries("org", "ws", "u1", PageRequest{std::nullopt, 0}).value().items.empty());
}

TYPED_TEST_P(PeopleContentContract, AuditListsAPersonsEntriesNewestFirst) {
  auto& log = *this->stores().audit_store;
  const Instant t = this->now();
  AuditRecord acted = this->audit("e2", t);
  acted.actor_user_id = "u1";
  acted.target_type = "file";
  AuditRecord capital = this->audit("e3", t.plus(std::chrono::seconds(1)));
  capital.target_type = "User";
  const AuditRecord records[] = {this->audit("e1", t, RetentionSpan{86'400, 0}), acted, capital,
                                 this->audit("e4", t.minus(std::chrono::seconds(1)), RetentionSpan{UINT64_MAX, 0})};
  ASSERT_TRUE(log.append_audit(records).has_value());
  auto listed = log.list_audit("org", "u1", 10).value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].event_id, "e1");
  EXPECT_EQ(listed[1].event_id, "e2");
  EXPECT_EQ(listed[2].event_id, "e4");
  EXPECT_TRUE(listed[0].envelope.empty());
  EXPECT_EQ(log.list_audit("org", "u1", 1).value().size(), 1u);
  EXPECT_TRUE(log.list_audit("org", "u1", 0).value().empty());

  this->clock().advance(std::chrono::hours(24));
  auto later = log.list_audit("org", "u1", 10).value();
  if (!applies_retention<TypeParam>()) {
    EXPECT_EQ(later.size(), 3u);  // entries past their retention are still listed
    return;
  }
  ASSERT_EQ(later.size(), 2u);  // e1 expired; e2 has no retention; e4's retention saturates
  EXPECT_EQ(later[0].event_id, "e2");
}

TYPED_TEST_P(PeopleContentContract, DataExportsPageForTheirRequester) {
  auto& exports = *this->stores().data_export_store;
  for (const char* id : {"x1", "x2", "x3"}) ASSERT_TRUE(exports.put_data_export(this->data_export(id, "u1"), {}).has_value());
  ASSERT_TRUE(exports.put_data_export(this->data_export("y1", "u2"), {}).has_value());
  auto ready = this->data_export("x2", "u1");
  ready.status = DataExportStatus::kReady;
  const OutboxEvent events[] = {make_event("export.ready")};
  ASSERT_TRUE(exports.put_data_export(ready, events).has_value());
  EXPECT_EQ(exports.get_data_export("org", "x2").value(), ready);
  EXPECT_FALSE(exports.get_data_export("other", "x2").value().has_value());
  EXPECT_EQ(this->outbox_ids(), std::vector<std::string>{"export.ready"});

  auto first = exports.list_my_data_exports("org", "u1", PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].id, "x3");
  EXPECT_EQ(first.next_cursor, "x2");
  auto rest = exports.list_my_data_exports("org", "u1", PageRequest{first.next_cursor, 2}).value();
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_FALSE(rest.next_cursor.has_value());
  EXPECT_EQ(exports.list_data_exports("org").value().size(), 4u);
}

REGISTER_TYPED_TEST_SUITE_P(PeopleContentContract, PushSubscriptionsKeepTheirFirstCreation,
                            MemberEntriesPageByExactActivity, AuditListsAPersonsEntriesNewestFirst,
                            DataExportsPageForTheirRequester);

}  // namespace ruk::store::testing
