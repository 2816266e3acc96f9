// The stored user of an organisation. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/records/terms_acceptance.hpp"

namespace ruk::store {

enum class Role { kOwner, kAdmin, kMember };
RUK_STORE_ENUM_WORDS(Role, std::string_view("owner"), std::string_view("admin"), std::string_view("member"));

enum class UserStatus { kActive, kInvited, kDeactivated };
RUK_STORE_ENUM_WORDS(UserStatus, std::string_view("active"), std::string_view("invited"),
                     std::string_view("deactivated"));

// The user's account at an identity provider.
struct UserIdentity {
  std::string issuer;
  std::string subject;
  friend bool operator==(const UserIdentity&, const UserIdentity&) = default;
};
RUK_DESCRIBE_RECORD(UserIdentity, issuer, subject);

struct UserRecord {
  std::string id;
  std::string organisation_id;
  std::string email;
  std::string email_lower;                   // trimmed, lower-cased email; filled by the user logic
  std::string display_name;
  std::vector<std::string> search_prefixes;  // sorted, without duplicates; filled by the user logic
  Role role = Role::kMember;
  UserStatus status = UserStatus::kActive;
  bool platform_admin = false;
  std::optional<std::string> avatar_url;
  std::optional<ImageName> avatar;
  std::optional<Instant> last_login_at;
  Instant created_at;
  Instant updated_at;
  std::optional<TermsAcceptance> terms;
  std::optional<UserIdentity> identity;
  std::optional<std::string> locale;  // the interface language's code, kept as text
  std::optional<Instant> invite_sent_at;
  friend bool operator==(const UserRecord&, const UserRecord&) = default;
};
RUK_DESCRIBE_RECORD(UserRecord, id, organisation_id, email, email_lower, display_name, search_prefixes, role, status,
                    platform_admin, avatar_url, avatar, last_login_at, created_at, updated_at, terms, identity,
                    locale, invite_sent_at);

[[nodiscard]] inline bool is_active_owner(const UserRecord& u) {
  return u.role == Role::kOwner && u.status == UserStatus::kActive;
}

// One user found by identity: (organisation id, user id).
struct UserRef {
  std::string organisation_id;
  std::string user_id;
  friend bool operator==(const UserRef&, const UserRef&) = default;
};

}  // namespace ruk::store
