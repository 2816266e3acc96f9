// The space's own service identity, through which the space acts without a person (its flows'
// triggers, its apps): found, or created once under the "workspace_identity:" lease, named after
// the space and kept an editor of it. In the Local organisation the service-identity store keeps
// no identities and refuses to create one, so ensuring one answers that refusal there.
// Safe from any thread; no lock is held across store calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/service_identity_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"
#include "ruk/core/store/transient_retry.hpp"

namespace ruk::domain {

inline constexpr std::chrono::seconds kWorkspaceIdentityLeaseTtl{30};

[[nodiscard]] std::string workspace_identity_lease_name(std::string_view organisation_id,
                                                        std::string_view workspace_id);

// A space's own identity: it names the space and no share link.
[[nodiscard]] bool is_space_identity(const store::ServiceIdentityRecord& identity);

// The first identity, in store order, that is the space's own.
[[nodiscard]] SpaceResult<std::optional<store::ServiceIdentityRecord>> find_space_identity(
    const SpaceServices& services, const std::string& organisation_id, const std::string& workspace_id);

// Found or created (one per space, however many ask at once), with its editor membership ensured.
// 409 "share_workspace" for a share space; 409 "identity_change_in_progress" when another request
// holds the creation lease through every attempt.
[[nodiscard]] SpaceResult<store::ServiceIdentityRecord> ensure_space_identity(const SpaceServices& services,
                                                                             const store::WorkspaceRecord& space);

// Makes a space's own identity exactly an editor of its space; other identities are left alone.
[[nodiscard]] SpaceResult<void> ensure_identity_space_access(const SpaceServices& services,
                                                             const store::ServiceIdentityRecord& identity);

// A space identity shows "Flows · " and its space's current name (read again through transient
// store failures); any other identity, or one whose space is gone, its own name.
[[nodiscard]] SpaceResult<std::string> service_identity_display_name(const SpaceServices& services,
                                                                     const store::ServiceIdentityRecord& identity,
                                                                     const store::RetryClock& retry = {});

}  // namespace ruk::domain
