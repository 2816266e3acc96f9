// The sandbox area of the memory store's state: slot leases, code runs, sandbox sessions and
// change sets, app instances and the space app indexes, stored texts and egress allow lists.
// Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/sandbox_records.hpp"

namespace ruk::store::memory {

using TextPair = std::pair<std::string, std::string>;

struct SandboxSlotLease {
  SandboxSlotInfo info;
  Instant expires_at;  // gone at and after this instant
};

struct SandboxState {
  // (organisation, kind) -> slot number -> lease
  std::map<std::pair<std::string, SandboxSlotKind>, std::map<std::uint32_t, SandboxSlotLease>> slots;
  std::map<TextPair, std::map<std::string, CodeRunRecord>> code_runs;  // (organisation, space) -> run id
  std::map<TextPair, SandboxSessionRecord> sessions;                   // (organisation, conversation)
  std::map<TextPair, AppInstanceRecord> app_instances;                 // (organisation, id)
  std::map<TextPair, SpaceAppIndex> space_app_indexes;                 // (organisation, space)
  std::map<TextPair, std::string> stored_texts;
  // (organisation, conversation) -> change set id
  std::map<TextPair, std::map<std::string, SandboxChangeSetRecord>> change_sets;
  std::map<TextPair, EgressAllowListRecord> egress_allow_lists;  // (organisation, space)
};

}  // namespace ruk::store::memory
