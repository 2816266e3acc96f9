// Organisation logos and user pictures once uploaded: switching the organisation or the person to
// a new image (or to none) with the event that tells others, handing images no longer used to the
// later reclaim (never the one in use), and the public address of an image.
// Safe from any thread; no lock is held across store calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

enum class AssetKind : std::uint8_t { kLogos, kAvatars };

// The public API base (or the app's base and "/api"), then "/v1/assets/<kind>/<organisation>/<file>".
[[nodiscard]] std::string asset_url(const SpaceSettings& settings, AssetKind kind, std::string_view organisation_id,
                                    const store::ImageName& image);

// Sets the logo (none removes it) with "organisation.updated" naming "logo"; answers the
// organisation as read afterwards. The logo the caller saw and the new one are reclaimed unless
// they are the logo now in use.
[[nodiscard]] SpaceResult<store::OrganisationRecord> set_organisation_logo_ref(
    const SpaceServices& services, const std::string& organisation_id, const std::optional<store::ImageName>& logo,
    const std::optional<store::ImageName>& seen_before);

inline constexpr int kUserChangeAttempts = 5;

// Sets the caller's picture (none removes it) with "user.updated" naming "avatar", retried while
// the person changes meanwhile; answers the person as stored. Nothing is written when the picture
// is already the one given.
[[nodiscard]] SpaceResult<store::UserRecord> set_user_avatar_ref(const SpaceServices& services, const Caller& caller,
                                                                 const std::optional<store::ImageName>& avatar);

}  // namespace ruk::domain
