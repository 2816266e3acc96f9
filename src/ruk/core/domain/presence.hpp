// Presence: who of a space's members is around. Clearing a person's presence, dropping one
// client's entry, announcing a change to the person's spaces as the live hint "presence", and the
// per-process cache of space presence lists (fresh for 15 seconds, at most 1,024 lists,
// invalidated for exactly the lists that cover the person whose presence changed).
// The cache is safe from any thread: one lock, held only for one lookup, store or invalidation.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/presence_entry.hpp"

namespace ruk::domain {

enum class MemberPresenceState : std::uint8_t { kActive, kAway, kDoNotDisturb };

// One listed member as the presence list answers it.
struct MemberPresence {
  std::string user_id;
  MemberPresenceState presence = MemberPresenceState::kActive;
  friend bool operator==(const MemberPresence&, const MemberPresence&) = default;
};

class PresenceListCache {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::size_t kCapacity = 1024;
  static constexpr std::chrono::seconds kFreshFor{15};

  // Read before computing a list; a store with another generation is dropped.
  [[nodiscard]] std::uint64_t generation() const;
  // A copy of the list while it is fresh (a stored instant after `now` counts as fresh).
  [[nodiscard]] std::optional<std::vector<MemberPresence>> cached(const std::string& organisation_id,
                                                                  const std::string& workspace_id, Instant now) const;
  void store(const std::string& organisation_id, const std::string& workspace_id,
             std::vector<std::string> member_user_ids, std::vector<MemberPresence> items, Instant computed_at,
             std::uint64_t generation_read);
  // Drops the organisation's lists that cover the person, and raises the generation.
  void invalidate(const std::string& organisation_id, const std::string& user_id);

 private:
  struct Entry {
    std::vector<std::string> member_user_ids;
    std::vector<MemberPresence> items;
    Instant computed_at;
  };
  using Key = std::pair<std::string, std::string>;

  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;  // guarded by mutex_
  std::uint64_t generation_ = 0;  // guarded by mutex_
};

// The most present state among the entries; offline without one.
[[nodiscard]] store::ClientPresence most_present(const std::vector<store::PresenceEntry>& entries);

// Removes, in place, every entry of the client, keeping the order of the others.
void drop_client_entries(std::vector<store::PresenceEntry>& entries, const std::string& client_id);

// Removes all of the person's entries, invalidates the lists that cover them and, when they had
// live entries, announces the change.
[[nodiscard]] SpaceResult<void> clear_user_presence(const SpaceServices& services, const std::string& organisation_id,
                                                    const std::string& user_id);

// One heartbeat of one client: nothing is recorded for a person who hides their presence (their
// entries are cleared instead); otherwise the client's entry is put (away, active) or removed
// (offline). The lists covering the person are invalidated when their most present state changes,
// and the change is announced when they appeared or went away.
[[nodiscard]] SpaceResult<void> record_presence_heartbeat(const SpaceServices& services,
                                                          const std::string& organisation_id,
                                                          const std::string& user_id, const std::string& client_id,
                                                          store::ClientPresence state);

// The hint "presence" to every space the person is a member of; does nothing without a live bus
// and swallows a failing membership read.
void announce_presence_change(const SpaceServices& services, const std::string& organisation_id,
                              const std::string& user_id);

}  // namespace ruk::domain
