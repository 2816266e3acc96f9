// What a service identity did: its audit entries reshaped for the activity listing, each with the
// API key it acted through. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/audit_record.hpp"

namespace ruk::keys {

inline constexpr std::uint64_t kActivityLimit = 200;

struct ServiceIdentityActivity {
  std::string event_id;
  Instant occurred_at;
  std::string event;
  std::optional<std::string> api_key_id;
  std::optional<std::string> workspace_id;
  std::string target_type;
  std::string target_id;
  friend bool operator==(const ServiceIdentityActivity&, const ServiceIdentityActivity&) = default;
};

// The key comes from the entry's own api_key_id, else from its envelope when that is present and
// decodes; an envelope that does not decode costs the entry only its key.
[[nodiscard]] ServiceIdentityActivity activity_entry(const store::AuditRecord& record);

}  // namespace ruk::keys
