// Small, valid records for store tests; each builder takes only what the tests vary.
#pragma once

#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::store::testing {

inline Instant at_seconds(std::int64_t s) { return Instant::from_unix_seconds(s); }

inline OrganisationRecord make_organisation(const std::string& id, const std::string& slug) {
  OrganisationRecord o;
  o.id = id;
  o.slug = slug;
  o.name = "Org " + id;
  o.created_at = at_seconds(1'700'000'000);
  o.updated_at = o.created_at;
  return o;
}

inline UserRecord make_user(const std::string& org, const std::string& id, const std::string& email,
                            Role role = Role::kMember, UserStatus status = UserStatus::kActive) {
  UserRecord u;
  u.id = id;
  u.organisation_id = org;
  u.email = email;
  u.email_lower = email;
  u.display_name = "User " + id;
  u.search_prefixes = {email.substr(0, 1)};
  u.role = role;
  u.status = status;
  u.created_at = at_seconds(1'700'000'000);
  u.updated_at = u.created_at;
  return u;
}

inline OutboxEvent make_event(const std::string& id, std::int32_t shard = 0, Instant created = at_seconds(1'700'000'000)) {
  OutboxEvent e;
  e.id = id;
  e.shard = shard;
  e.subject = "test.changed";
  e.organisation_id = "org";
  e.payload = std::string("\x00\xff\x07", 3);
  e.created_at = created;
  return e;
}

inline SessionRecord make_session(const std::string& hash, Instant expires_at, Instant checked_at) {
  SessionRecord s;
  s.token_hash = hash;
  s.user_id = "u1";
  s.organisation_id = "org";
  s.subject = "subject";
  s.auth_method = "local";
  s.created_at = checked_at;
  s.expires_at = expires_at;
  s.checked_at = checked_at;
  return s;
}

inline ConversationRecord make_conversation(const std::string& id, const std::string& user = "u1",
                                            std::optional<std::string> workspace = std::string("ws")) {
  ConversationRecord c;
  c.id = id;
  c.organisation_id = "org";
  c.user_id = user;
  c.title = "Conversation " + id;
  c.created_at = at_seconds(1'700'000'000);
  c.updated_at = c.created_at;
  c.workspace_id = std::move(workspace);
  return c;
}

inline StoredMessage make_message(const std::string& id, std::int64_t seq) {
  return StoredMessage{id, seq, at_seconds(1'700'000'000), R"({"text":"hi"})", "[]"};
}

inline JobRecord make_job(const std::string& id, Instant created = at_seconds(1'700'000'000)) {
  JobRecord j;
  j.id = id;
  j.job_type = "agent.turn";
  j.organisation_id = "org";
  j.created_by = "u1";
  j.resource_id = "res";
  j.max_attempts = 3;
  j.payload = R"({"conversation_id":"c1"})";
  j.timeout_ms = 60'000;
  j.created_at = created;
  return j;
}

}  // namespace ruk::store::testing
