// The memory store's fault switches and fault values: armed only by tests through
// MemoryStore::with_faults_for_testing, consulted and disarmed by the operations named beside each
// one in the same critical section. Part of the state; guarded by the store's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::store::memory {

struct FaultSwitches {
  // delete_conversation: each call takes the value; with count n it removes the first
  // min(n, messages) messages and fails "conversation delete failed", deleting nothing else.
  std::optional<std::size_t> conversation_delete_fault;
  // get_workspace: while above 0 each call counts it down and fails "store unavailable" (a
  // transient failure, as an unavailable store is).
  std::uint32_t get_workspace_failures = 0;
  // One-shot: the next call turns the switch off and fails part-way.
  bool fail_mark_workspace_deleted = false;  // "stopped after the deletion's record"
  bool fail_restore_workspace = false;       // "stopped after the restore's record"
  bool fail_delete_workspace = false;        // "stopped after removing the record"
  // mark_workspace_deleted: the next call takes it and stores it as the space's record first.
  std::optional<WorkspaceRecord> injected_workspace_record;
  // Consulted by the chat-mirror and sharing areas.
  bool fail_placeholder_read = false;       // "reading placeholder messages failed"
  bool fail_placeholder_removal = false;    // "removing a placeholder message failed"
  bool fail_share_space_listing = false;    // "listing share spaces failed"
};

}  // namespace ruk::store::memory
