#include "ruk/core/domain/images.hpp"

#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::domain {

namespace {

void reclaim_unless_current(const SpaceServices& services, ImageKind kind, const std::string& organisation_id,
                            const std::optional<store::ImageName>& image,
                            const std::optional<store::ImageName>& current) {
  if (image && image != current) services.neighbours->reclaim_image(kind, organisation_id, *image);
}

// After a failed write the image now in use is read again, so that a new image that happens to be
// the current one (the same picture uploaded again) is never handed to the reclaim. When even that
// read fails nothing is reclaimed: an unused image left behind costs less than a lost one.
template <class ReadCurrent>
void reclaim_after_failure(const SpaceServices& services, ImageKind kind, const std::string& organisation_id,
                           const std::optional<store::ImageName>& image, ReadCurrent read_current) {
  if (!image) return;
  auto current = read_current();
  if (current) reclaim_unless_current(services, kind, organisation_id, image, *current);
}

}  // namespace

std::string asset_url(const SpaceSettings& settings, AssetKind kind, std::string_view organisation_id,
                      const store::ImageName& image) {
  const std::string path = "/v1/assets/" + std::string(kind == AssetKind::kLogos ? "logos" : "avatars") + "/" +
                           std::string(organisation_id) + "/" + image.value;
  if (settings.public_api_base) return *settings.public_api_base + path;
  return settings.app_base + "/api" + path;
}

SpaceResult<store::OrganisationRecord> set_organisation_logo_ref(const SpaceServices& services,
                                                                 const std::string& organisation_id,
                                                                 const std::optional<store::ImageName>& logo,
                                                                 const std::optional<store::ImageName>& seen_before) {
  const std::vector<std::string> changed{"logo"};
  const auto event = organisation_updated_event(std::nullopt, organisation_id, changed);
  auto stored = services.stores.organisation_store->set_organisation_logo(organisation_id, logo, services.now(),
                                                                          std::span(&event, 1));
  if (!stored) {
    reclaim_after_failure(services, ImageKind::kLogo, organisation_id, logo,
                          [&]() -> std::optional<std::optional<store::ImageName>> {
                            auto org = services.stores.organisation_store->get_organisation(organisation_id);
                            if (!org) return std::nullopt;
                            return *org ? (*org)->logo : std::nullopt;
                          });
    return fail(SpaceError::from_store(std::move(stored).error()));
  }
  auto organisation = RUK_TRY(require_organisation(services, organisation_id));
  reclaim_unless_current(services, ImageKind::kLogo, organisation_id, seen_before, organisation.logo);
  if (logo != seen_before) reclaim_unless_current(services, ImageKind::kLogo, organisation_id, logo, organisation.logo);
  return organisation;
}

SpaceResult<store::UserRecord> set_user_avatar_ref(const SpaceServices& services, const Caller& caller,
                                                   const std::optional<store::ImageName>& avatar) {
  const std::string& organisation_id = caller.organisation_id();
  const auto fail_and_reclaim = [&](SpaceError error) -> SpaceResult<store::UserRecord> {
    reclaim_after_failure(services, ImageKind::kAvatar, organisation_id, avatar,
                          [&]() -> std::optional<std::optional<store::ImageName>> {
                            auto user = services.stores.user_store->get_user(organisation_id, caller.user_id());
                            if (!user) return std::nullopt;
                            return *user ? (*user)->avatar : std::nullopt;
                          });
    return fail(std::move(error));
  };

  for (int attempt = 0; attempt < kUserChangeAttempts; ++attempt) {
    auto read = require_user(services, organisation_id, caller.user_id());
    if (!read) return fail_and_reclaim(std::move(read).error());
    if (read->avatar == avatar) return std::move(*read);

    store::UserRecord changed = *read;
    const std::optional<store::ImageName> old_avatar = changed.avatar;
    changed.avatar = avatar;
    changed.updated_at = services.now();
    const std::vector<std::string> fields{"avatar"};
    const auto event = user_updated_event(caller.user_id(), changed, fields);
    auto written = services.stores.user_store->update_user(*read, changed, std::span(&event, 1));
    if (written) {
      reclaim_unless_current(services, ImageKind::kAvatar, organisation_id, old_avatar, avatar);
      return changed;
    }
    const store::StoreError& error = written.error();
    if (!error.is_conflict(store::StoreConflict::kUserChanged)) return fail_and_reclaim(user_change_store_error(error));
  }
  return fail_and_reclaim(
      SpaceError::refused(409, "user_changed", "the user was changed at the same time; reload and try again"));
}

}  // namespace ruk::domain
