// The memory store's fault table: for tests, a chosen operation fails with its own fixed text, as
// many times as armed, or takes an injected record. Armed only through
// MemoryStore::with_faults_for_testing; consulted and counted down by the operation it names in
// that operation's critical section. Guarded by the store's lock.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store::memory {

// Each fault names the operation that consults it.
enum class Fault : std::uint8_t {
  kDeleteConversation,    // "conversation delete failed", after removing `progress` messages
  kGetWorkspace,          // "store unavailable" (transient), before reading
  kMarkWorkspaceDeleted,  // "stopped after the deletion's record"; injects the space record read
  kRestoreWorkspace,      // "stopped after the restore's record"
  kDeleteWorkspace,       // "stopped after removing the record"
  kPlaceholderRead,       // "reading placeholder messages failed"
  kPlaceholderRemoval,    // "removing a placeholder message failed"
  kShareSpaceListing,     // "listing share spaces failed"
};
inline constexpr std::size_t kFaultCount = 8;

// How an armed fault strikes: on the next `calls` calls of its operation, each getting `progress`
// steps of its work done before it fails (what a step is, the operation says).
struct Strike {
  std::uint32_t calls = 1;
  std::size_t progress = 0;
};

// A strike as the operation sees it: the error to answer and how far to get first.
struct FaultHit {
  StoreError error;
  std::size_t progress = 0;
};

// The fixed error a fault answers.
[[nodiscard]] StoreError fault_error(Fault fault);

class FaultTable {
 public:
  void arm(Fault fault, Strike strike = {}) { armed_[index(fault)] = {strike.calls, strike.progress}; }
  // Calls still to fail; 0 when the fault is off.
  [[nodiscard]] std::uint32_t remaining(Fault fault) const { return armed_[index(fault)].first; }

  // For the consulting operation: while the fault is armed, counts one call down and answers it.
  [[nodiscard]] std::optional<FaultHit> take(Fault fault);

  // A record the operation takes in place of what it would read, once.
  template <class T>
  void inject(Fault fault, T value) {
    injected_.insert_or_assign(fault, std::any(std::move(value)));
  }
  [[nodiscard]] bool injected(Fault fault) const { return injected_.contains(fault); }
  template <class T>
  [[nodiscard]] std::optional<T> take_injected(Fault fault) {
    auto found = injected_.find(fault);
    if (found == injected_.end()) return std::nullopt;
    std::optional<T> value;
    if (auto* held = std::any_cast<T>(&found->second)) value = std::move(*held);
    injected_.erase(found);
    return value;
  }

  // Whether no fault is armed and nothing injected.
  [[nodiscard]] bool all_off() const;

 private:
  static constexpr std::size_t index(Fault fault) { return static_cast<std::size_t>(fault); }

  std::array<std::pair<std::uint32_t, std::size_t>, kFaultCount> armed_{};  // (calls, progress)
  std::map<Fault, std::any> injected_;
};

}  // namespace ruk::store::memory
