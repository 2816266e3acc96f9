// Service identities and their API keys: minting key records, scope lists, display names, the
// planning of updates, rotations and deletions, and the activity entries. Pure functions over
// stored records; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/api_scope.hpp"
#include "ruk/core/keys/validation_failure.hpp"
#include "ruk/core/store/records/service_identity_record.hpp"

namespace ruk::keys {

using store::ApiKeyRecord;
using store::ServiceIdentityRecord;
using store::ServiceIdentityStatus;

inline constexpr std::string_view kScimIdentityId = "scim";
inline constexpr std::size_t kMaxKeysPerIdentity = 20;
inline constexpr std::size_t kMaxServiceIdentities = 100;
inline constexpr std::size_t kMaxIdentityNameChars = 80;

inline constexpr std::string_view kManagedBySpaceMessage = "this identity is managed by its space's flows";
inline constexpr std::string_view kManagedByAppLinkMessage = "this identity is managed by its app link";

// Scope names sorted by byte order without repeats; at least one is required.
[[nodiscard]] Result<std::vector<std::string>, ValidationFailure> validate_scopes(std::span<const ApiScope> scopes);

struct MintedApiKey {
  ApiKeyRecord record;
  std::string text;  // shown to the caller once, never stored
};

struct MintRequest {
  std::string name;
  std::optional<std::string> created_by;
  std::vector<std::string> scopes;
  std::optional<Instant> expires_at;
  std::optional<std::string> rotated_from;
};

[[nodiscard]] MintedApiKey mint_api_key(const ServiceIdentityRecord& identity, MintRequest request, Instant now);

// Whether the key's expiry has come (at or after `expires_at`).
[[nodiscard]] bool api_key_expired(const ApiKeyRecord& key, Instant now);

// "Flows · " + the space's name, cut to its first 80 Unicode scalar values.
[[nodiscard]] std::string flows_display_name(std::string_view space_name);
// A space's own identity (a workspace_id and no share link) shows its space's name when known.
[[nodiscard]] bool shows_space_name(const ServiceIdentityRecord& identity);
[[nodiscard]] std::string service_identity_display_name(const ServiceIdentityRecord& identity,
                                                        const std::optional<std::string>& space_name);

struct ListedIdentity {
  ServiceIdentityRecord record;
  std::string display_name;
};

// The identities an administrator sees, in stored order filtered to visible ones, then sorted
// stably by the Unicode lower-case form of their display names compared byte by byte.
[[nodiscard]] std::vector<ListedIdentity> list_visible_identities(
    const std::vector<ServiceIdentityRecord>& records, const std::map<std::string, std::string>& space_names);

// Listed and looked up: neither a tombstone nor the reserved SCIM holder.
[[nodiscard]] bool is_visible_identity(const ServiceIdentityRecord& identity);
// Counts towards the cap of 100: not deleted and not a space's own identity.
[[nodiscard]] bool counts_towards_identity_cap(const ServiceIdentityRecord& identity);

struct UpdateServiceIdentity {
  std::optional<std::string> name;                      // null and absent: unchanged
  std::optional<std::optional<std::string>> description;  // absent: unchanged; null: clear
  std::optional<ServiceIdentityStatus> status;          // active or disabled
};

// A refusal of a planned change that is not a validation failure.
struct ManagedIdentityRefusal {
  std::string message;
};

struct IdentityUpdatePlan {
  ServiceIdentityRecord after;
  std::vector<std::string> changed_fields;  // in the order name, description, status
  bool disables = false;                    // active before, disabled after
};

[[nodiscard]] Result<IdentityUpdatePlan, std::variant<ValidationFailure, ManagedIdentityRefusal>>
plan_service_identity_update(const ServiceIdentityRecord& before, const UpdateServiceIdentity& request, Instant now);

inline constexpr std::uint64_t kDefaultOverlapSeconds = 86'400;
inline constexpr std::uint64_t kMaxOverlapSeconds = 604'800;

// The old key's expiry after a rotation at `now`: the end of the overlap, unless it already
// expires earlier.
[[nodiscard]] Instant shortened_expiry(const ApiKeyRecord& old_key, Instant now, std::uint64_t overlap_seconds);

// The tombstone of a deleted identity: identifiers and origin kept, name emptied.
[[nodiscard]] ServiceIdentityRecord identity_tombstone(const ServiceIdentityRecord& identity, Instant deleted_at);

// Keys newest first; equal creation times keep their given order.
void sort_keys_newest_first(std::vector<ApiKeyRecord>& keys);

// The event name of an audit subject: without a leading "ruk.events.v1" and the dots after it.
[[nodiscard]] std::string activity_event_name(std::string_view subject);

}  // namespace ruk::keys
