// The space guard of the file operations in the Local organisation: the caller's access to a
// space comes from organisations and spaces (membership and role), with no space connections to
// reach through. Shared by every request: safe from any thread.
#pragma once

#include <memory>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/files/space_access.hpp"

namespace ruk::local {

[[nodiscard]] std::shared_ptr<files::SpaceGuard> domain_file_space_guard(
    std::shared_ptr<const domain::SpaceServices> spaces);

}  // namespace ruk::local
