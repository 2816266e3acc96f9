#include "ruk/core/store/user_update.hpp"

namespace ruk::store {

bool user_moved_on(const UserRecord& stored, const UserRecord& before, const UserRecord& after) {
  return stored.status != before.status || (after.role != before.role && stored.role != before.role) ||
         (after.display_name != before.display_name && stored.display_name != before.display_name) ||
         (after.identity != before.identity && stored.identity != before.identity);
}

UserRecord merge_user_update(const UserRecord& stored, const UserRecord& before, const UserRecord& after) {
  UserRecord merged = stored;
  auto take = [&](auto member) {
    if (!(after.*member == before.*member)) merged.*member = after.*member;
  };
  take(&UserRecord::display_name);
  take(&UserRecord::search_prefixes);
  take(&UserRecord::role);
  take(&UserRecord::status);
  take(&UserRecord::platform_admin);
  take(&UserRecord::avatar_url);
  take(&UserRecord::avatar);
  take(&UserRecord::last_login_at);
  take(&UserRecord::updated_at);
  take(&UserRecord::terms);
  take(&UserRecord::identity);
  take(&UserRecord::locale);
  take(&UserRecord::invite_sent_at);
  return merged;
}

}  // namespace ruk::store
