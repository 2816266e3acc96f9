// People of an organisation as the operations read and answer them: loading a person, the `User`
// view with its SCIM flags, the user events, and the store's two person conflicts as this area's
// refusals. Safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

// Fields in the order the API writes them.
struct UserView {
  std::string id;
  std::string organisation_id;
  std::string email;
  std::string display_name;
  store::Role role = store::Role::kMember;
  store::UserStatus status = store::UserStatus::kActive;
  std::optional<std::string> avatar_url;
  std::optional<Instant> last_login_at;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> invite_sent_at;
  std::optional<store::Locale> locale;
  bool scim_managed = false;
  bool deprovisioned_by_scim = false;
  friend bool operator==(const UserView&, const UserView&) = default;
};

// The person, or 404 "user not found".
[[nodiscard]] SpaceResult<store::UserRecord> require_user(const SpaceServices& services,
                                                          const std::string& organisation_id,
                                                          const std::string& user_id);

// The view with both SCIM flags false.
[[nodiscard]] UserView user_view_from_record(const store::UserRecord& user, const SpaceSettings& settings);
// With the flags from the person's SCIM record: managed while SCIM keeps them and no erasure is
// pending; deprovisioned when also deactivated and marked deprovisioned there.
[[nodiscard]] SpaceResult<UserView> user_view_with_scim_flags(const SpaceServices& services,
                                                              const store::UserRecord& user);

// "user.created", "user.invited" and "user.updated" of the person's organisation, no space.
[[nodiscard]] store::OutboxEvent publish_new_user_event(std::optional<std::string_view> actor,
                                                        const store::UserRecord& user);
[[nodiscard]] store::OutboxEvent publish_user_invited_event(std::optional<std::string_view> actor,
                                                            const store::UserRecord& user);
[[nodiscard]] store::OutboxEvent user_updated_event(std::optional<std::string_view> actor,
                                                    const store::UserRecord& user,
                                                    std::span<const std::string> changed_fields);

// "last owner" is 409 "last_owner", "user changed" is 409 "user_changed"; anything else stays the
// store's error.
[[nodiscard]] SpaceError user_change_store_error(const store::StoreError& error);

}  // namespace ruk::domain
