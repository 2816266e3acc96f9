// What the sandbox store keeps: app instances and their space index, code runs, the sandbox
// sessions and change sets of conversations, egress allow lists and slot leases. Value types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct AppInstanceRecord {
  std::string organisation_id;
  std::string id;  // UUID v7, so newer instances sort later
  std::string workspace_id;
  std::string app_id;
  std::string owner_kind;  // "workspace" (the space runs it) or "session" (a conversation's sandbox)
  std::string owner_id;    // the space, or the conversation
  std::string principal_type;
  std::string principal_id;
  std::string started_by;
  std::string snapshot_json;  // the app snapshot, frozen at start
  std::string access;         // "read" or "write"
  std::string state;          // "starting", "running", "stopping" or "stopped"
  std::optional<std::string> reason;
  std::optional<std::string> stop_reason;  // a stop someone else asked for, to be acted on
  std::optional<std::string> status;       // the runner's last status, as JSON
  Instant started_at;
  Instant last_active_at;
  std::optional<Instant> stopped_at;
  std::optional<Instant> keep_alive_until;  // while a client follows the instance
  // Kept with the state by the runtime.
  std::optional<std::string> job_id;
  std::optional<std::string> runtime_detail;
  std::uint32_t generation = 1;
  friend bool operator==(const AppInstanceRecord&, const AppInstanceRecord&) = default;
};

// The instances a space runs for its members, under compare-and-set on `version`.
struct SpaceAppIndex {
  std::map<std::string, std::string> apps;  // caller's key to app instance id
  std::uint32_t version = 0;
  friend bool operator==(const SpaceAppIndex&, const SpaceAppIndex&) = default;
};

struct CodeRunOutput {
  std::string path;
  std::string file_id;
  std::string version_id;
  std::string media_type;
  std::uint64_t size = 0;
  friend bool operator==(const CodeRunOutput&, const CodeRunOutput&) = default;
};

struct CodeRunRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;
  std::string file_id;
  std::string version_id;
  std::string file_name;
  std::string environment;
  std::string tier;
  std::string source;  // "direct", "agent_turn" or "workflow"
  std::string principal_type;
  std::string principal_id;
  std::string status;
  std::vector<CodeRunOutput> outputs;
  std::optional<std::string> conversation_id;
  std::optional<std::string> failure_code;
  std::optional<std::string> log_key;
  std::optional<std::int32_t> exit_code;
  Instant queued_at;
  std::optional<Instant> started_at;
  std::optional<Instant> finished_at;
  std::uint32_t timeout_seconds = 0;
  std::int64_t cpu_ms = 0;
  std::int64_t wall_ms = 0;
  bool log_truncated = false;
  friend bool operator==(const CodeRunRecord&, const CodeRunRecord&) = default;
};

struct SandboxSessionRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string session_id;
  std::string workspace_id;
  std::string principal_id;
  std::string job_id;
  std::string state;  // "starting", "ready", "stopping", "stopped" or "unavailable"
  std::optional<std::string> reason;
  std::optional<std::string> service_report;
  std::optional<std::string> service_detail;
  std::optional<std::string> environment;
  Instant created_at;
  Instant updated_at;
  Instant expires_at;
  std::int32_t generation = 1;
  std::optional<std::string> size;
  friend bool operator==(const SandboxSessionRecord&, const SandboxSessionRecord&) = default;
};

struct ChangeSetFile {
  std::string path;
  std::string change;  // "added", "changed" or "deleted"
  std::optional<std::string> blob_key;
  friend bool operator==(const ChangeSetFile&, const ChangeSetFile&) = default;
};

// File changes made in a conversation's sandbox that wait for a person's confirmation.
struct SandboxChangeSetRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string id;
  std::string workspace_id;
  std::string created_by;
  std::vector<ChangeSetFile> files;
  Instant created_at;
  friend bool operator==(const SandboxChangeSetRecord&, const SandboxChangeSetRecord&) = default;
};

// The host names a space's sandboxes may reach; none, or an empty set, gives them no network.
struct EgressAllowListRecord {
  std::string workspace_id;
  std::optional<std::string> updated_by;
  std::set<std::string> hosts;
  std::optional<Instant> updated_at;
  friend bool operator==(const EgressAllowListRecord&, const EgressAllowListRecord&) = default;
};

// A held sandbox slot as the caller sees it: its holder, the caller's number and the slot.
struct SandboxSlotInfo {
  std::string holder;  // for apps, the app instance
  std::uint64_t serial = 0;
  std::uint32_t slot = 0;
  friend bool operator==(const SandboxSlotInfo&, const SandboxSlotInfo&) = default;
};

// The kinds of sandbox slots, each counted on its own per organisation.
enum class SandboxSlotKind : std::uint8_t { kSession = 1, kApp = 2 };

}  // namespace ruk::store
