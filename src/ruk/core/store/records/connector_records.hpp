// What the connected-drive feature keeps: provider settings, accounts, pending consents, mounts,
// selected drives and their state, change-notification channels, the entry cache with its day
// index, and stamps. Value types.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::store {

// Declared in this order; keys that hold a provider sort by it.
enum class Provider : std::uint8_t { kMicrosoft, kGoogle, kFake };
RUK_STORE_ENUM_WORDS(Provider, std::string_view("microsoft"), std::string_view("google"), std::string_view("fake"));

enum class DriveKind : std::uint8_t { kOnedrive, kSharepointLibrary, kMyDrive, kSharedDrive };
RUK_STORE_ENUM_WORDS(DriveKind, std::string_view("onedrive"), std::string_view("sharepoint_library"),
                     std::string_view("my_drive"), std::string_view("shared_drive"));

// Whether a provider's drives can be connected in an organisation.
struct ConnectorProviderRecord {
  std::string organisation_id;
  Provider provider = Provider::kFake;
  bool enabled = false;
  std::optional<std::string> tenant_id;
  std::optional<std::string> updated_by;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const ConnectorProviderRecord&, const ConnectorProviderRecord&) = default;
};

struct ConnectorAccountRecord {
  std::string holder_id;
  std::string account_id;
  Provider provider = Provider::kFake;
  std::optional<std::string> email;
  Instant created_at;
  friend bool operator==(const ConnectorAccountRecord&, const ConnectorAccountRecord&) = default;
};

// A consent flow in progress, found only by the hash of the state token handed to the provider.
struct ConnectorConsentRecord {
  std::string state_hash;  // lower-case hex SHA-256 of the state token
  std::string organisation_id;
  std::string user_id;
  std::string return_path;  // "/..." and never "//..." nor with a backslash; else "/organisations"
  std::optional<std::string> tenant_id;
  std::optional<std::string> granted_scope;
  Instant created_at;
  Instant expires_at;  // created_at + 600 seconds
  Provider provider = Provider::kFake;
  std::uint8_t purpose = 0;
  friend bool operator==(const ConnectorConsentRecord&, const ConnectorConsentRecord&) = default;
};

// A drive folder mounted into a space.
struct ConnectorMountRecord {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string folder_id;
  std::string drive_id;
  std::string drive_name;
  Provider provider = Provider::kFake;
  DriveKind kind = DriveKind::kOnedrive;
  std::optional<std::string> item_id;
  std::optional<std::string> web_url;
  std::optional<std::string> created_by;
  Instant created_at;
  std::optional<bool> reachable;  // unset until the sweep has checked the mount
  friend bool operator==(const ConnectorMountRecord&, const ConnectorMountRecord&) = default;
};

// A change of a drive's selection waiting to be carried out, with the event it publishes then.
struct DriveTransition {
  std::uint8_t to_state = 0;
  OutboxEvent event;
  friend bool operator==(const DriveTransition&, const DriveTransition&) = default;
};

// A drive the organisation selected for service access. Compared whole by compare-and-swap.
struct ConnectorDriveRecord {
  std::string organisation_id;
  Provider provider = Provider::kFake;
  std::string drive_id;
  std::string name;
  DriveKind kind = DriveKind::kOnedrive;
  std::optional<std::string> web_url;
  std::optional<std::string> selected_by;
  Instant selected_at;
  std::optional<Instant> checked_at;
  std::uint8_t state = 0;
  std::optional<DriveTransition> pending;
  friend bool operator==(const ConnectorDriveRecord&, const ConnectorDriveRecord&) = default;
};

// What is tracked per drive: where its change feed stands and its subscription.
struct ConnectorDriveState {
  std::string organisation_id;
  Provider provider = Provider::kFake;
  std::string drive_id;
  std::optional<std::string> delta_token;
  std::optional<std::string> subscription_id;
  std::optional<std::string> last_error;
  std::optional<Instant> synced_at;
  std::optional<Instant> subscription_expires_at;
  friend bool operator==(const ConnectorDriveState&, const ConnectorDriveState&) = default;
};

// A change-notification subscription a provider calls back on.
struct ConnectorChannelRecord {
  std::string id;
  std::string organisation_id;
  std::string drive_id;
  std::string resource_id;
  Instant expires_at;
  Provider provider = Provider::kFake;
  friend bool operator==(const ConnectorChannelRecord&, const ConnectorChannelRecord&) = default;
};

// A cached copy of a drive entry; a scope's entries are listed and dropped together.
struct ConnectorCachedEntry {
  std::string organisation_id;
  std::string scope_key;
  std::string entry_key;
  std::string name;
  std::string parent_key;
  std::string mime_type;
  std::string etag;
  std::optional<std::string> web_url;
  std::optional<std::string> blob_key;
  std::optional<std::string> hash;
  std::uint64_t size = 0;
  std::int64_t version = 0;
  Instant modified_at;
  Instant expires_at;
  std::uint8_t kind = 0;
  friend bool operator==(const ConnectorCachedEntry&, const ConnectorCachedEntry&) = default;
};

// A blob the cache wrote on a (UTC) day.
struct ConnectorCacheDay {
  std::chrono::year_month_day day;
  std::string blob_key;
  std::string organisation_id;
  friend bool operator==(const ConnectorCacheDay&, const ConnectorCacheDay&) = default;
};

struct ConnectorStampRecord {
  std::string key;
  std::optional<std::string> value;
  Instant at;
  Provider provider = Provider::kFake;
  friend bool operator==(const ConnectorStampRecord&, const ConnectorStampRecord&) = default;
};

}  // namespace ruk::store
