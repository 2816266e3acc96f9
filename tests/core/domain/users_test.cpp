// New user records and their search prefixes.
#include <gtest/gtest.h>

#include "ruk/core/domain/users.hpp"

namespace ruk::domain {
namespace {

std::vector<std::string> prefixes_of(std::string email, std::string name) {
  store::UserRecord user;
  user.email = std::move(email);
  user.display_name = std::move(name);
  refresh_user_search_prefixes(user);
  return user.search_prefixes;
}

TEST(UserRecords, SearchPrefixesCoverAddressNameAndWords) {
  EXPECT_EQ(prefixes_of(" Ab@X ", "Ab  Cd"),
            (std::vector<std::string>{"a", "ab", "ab ", "ab  ", "ab  c", "ab  cd", "ab@", "ab@x", "c", "cd"}))
      << "trimmed, lower-cased, sorted, shared prefixes once, no empty word between two spaces";
  const std::string forty(40, 'q');
  EXPECT_EQ(prefixes_of("", forty).size(), 32u) << "at most 32 characters, the word's prefixes deduplicated";
  EXPECT_EQ(prefixes_of("", "Åsa"), (std::vector<std::string>{"å", "ås", "åsa"})) << "characters, not bytes";
}

TEST(UserRecords, NewRecordIsActiveOnlyWithAnIdentity) {
  const Instant now = Instant::from_unix_seconds(1'700'000'000);
  auto invited = new_user_record("o1", "  Jane@Example.org ", "Jane", store::Role::kMember, std::nullopt, now);
  EXPECT_EQ(invited.status, store::UserStatus::kInvited);
  EXPECT_EQ(invited.email, "Jane@Example.org");
  EXPECT_EQ(invited.email_lower, "jane@example.org");
  EXPECT_EQ(invited.created_at, now);
  EXPECT_FALSE(invited.search_prefixes.empty());
  auto active = new_user_record("o1", "a@b", "A", store::Role::kOwner, store::UserIdentity{"local", "s"}, now);
  EXPECT_EQ(active.status, store::UserStatus::kActive);
  EXPECT_NE(active.id, invited.id);
}

}  // namespace
}  // namespace ruk::domain
