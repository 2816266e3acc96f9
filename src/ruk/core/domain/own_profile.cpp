#include "ruk/core/domain/own_profile.hpp"

#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::domain {

namespace {

constexpr int kProfileAttempts = 5;

// Renames the person at the identity provider when it manages people and knows this one; a
// provider that no longer knows them counts as done.
SpaceResult<bool> rename_at_identity_provider(const SpaceServices& services, const store::UserRecord& user,
                                              const std::string& name) {
  if (!user.identity || !services.identity || !services.capabilities().user_management) return false;
  auto renamed = services.identity->rename_user(user.identity->subject, name);
  if (!renamed && renamed.error().kind != identity::IdentityError::Kind::kNotFound) {
    return fail(SpaceError::identity(renamed.error()));
  }
  return true;
}

SpaceResult<store::UserRecord> write_profile(const SpaceServices& services, const Caller& caller,
                                             const std::optional<std::string>& name, const ProfileChange& change) {
  for (int attempt = 0; attempt < kProfileAttempts; ++attempt) {
    auto read = RUK_TRY(from_store(services.stores.user_store->get_user(caller.organisation_id(), caller.user_id())));
    if (!read) return fail(SpaceError::not_found("user"));
    store::UserRecord after = *read;
    std::vector<std::string> changed;
    if (name && *name != after.display_name) {
      after.display_name = *name;
      refresh_user_search_prefixes(after);
      changed.emplace_back("display_name");
    }
    if (change.locale) {
      // Compared as stored text: a stored "DE" is rewritten as "de".
      std::optional<std::string> wanted;
      if (*change.locale) wanted = std::string(store::to_text(**change.locale));
      if (wanted != after.locale) {
        after.locale = std::move(wanted);
        changed.emplace_back("locale");
      }
    }
    if (changed.empty()) return *read;
    after.updated_at = services.now();
    const auto event = user_updated_event(caller.user_id(), after, changed);
    auto written = services.stores.user_store->update_user(*read, after, std::span(&event, 1));
    if (written) return after;
    if (!written.error().is_conflict(store::StoreConflict::kUserChanged)) {
      return fail(user_change_store_error(written.error()));
    }
  }
  return fail(SpaceError::refused(409, "user_changed", "the user was changed at the same time; reload and try again"));
}

}  // namespace

SpaceResult<store::UserRecord> update_own_profile(const SpaceServices& services, const Caller& caller,
                                                  identity::AuthMode mode, const ProfileChange& change) {
  std::optional<std::string> name;
  bool renamed = false;
  if (change.display_name) {
    if (mode == identity::AuthMode::kExternal) {
      return fail(SpaceError::refused(422, "unsupported", "the identity provider manages your name"));
    }
    if (RUK_TRY(services.neighbours->find_scim_user(caller.organisation_id(), caller.user_id()))) {
      return fail(
          SpaceError::refused(409, "managed_by_scim", "your identity provider manages your name through SCIM"));
    }
    name = RUK_TRY(validate_text_field("display_name", *change.display_name, kOwnDisplayNameMax));
    if (*name != caller.user.display_name) renamed = RUK_TRY(rename_at_identity_provider(services, caller.user, *name));
  }
  auto written = write_profile(services, caller, name, change);
  if (!written && renamed) {
    // The store kept the old name: the identity provider goes back to it too.
    (void)rename_at_identity_provider(services, caller.user, caller.user.display_name);
  }
  return written;
}

}  // namespace ruk::domain
