// The routes of organisations: listing, creating, reading and changing them, their sign-in
// policy, logo and identity providers. Built once at start; handlers are called from any request
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/domain/images.hpp"
#include "ruk/core/store/records/image_name.hpp"

namespace ruk::domain {
struct SpaceServices;
}
namespace ruk::identity {
struct IdentityContext;
}

namespace ruk::api::organisations {

// Checks an uploaded image, stores it under its content address and answers its name (the files
// area's image store). Refusals are answered as they are.
using ImageStore = std::function<Result<store::ImageName, ApiError>(const std::string& organisation_id,
                                                                    domain::AssetKind kind, std::string bytes)>;

struct OrganisationsSettings {
  std::shared_ptr<const domain::SpaceServices> services;
  std::shared_ptr<const identity::IdentityContext> identity;
  // None: uploaded images can't be stored on this installation.
  ImageStore images;
};

// listOrganisations ... getSamlSpMetadata (but the public image route), in the order the API
// registers them; the image route comes between the logo and the identity providers.
[[nodiscard]] std::vector<RouteGroup> organisation_routes(std::shared_ptr<const OrganisationsSettings> settings);
[[nodiscard]] std::vector<RouteGroup> identity_provider_routes(std::shared_ptr<const OrganisationsSettings> settings);

// The uploaded image of a request body: at most 512 KiB (413 "image_too_large"), whole (400
// "upload_incomplete"), then stored by `images`; with the Local organisation's sign-in no image
// can be served by address (422).
[[nodiscard]] Result<std::string, ApiError> read_image_body(Request& request);
[[nodiscard]] Result<store::ImageName, ApiError> store_uploaded_image(const OrganisationsSettings& settings,
                                                                      const std::string& organisation_id,
                                                                      domain::AssetKind kind, std::string bytes);

}  // namespace ruk::api::organisations
