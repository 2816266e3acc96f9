// What the file operations need of space access: the caller's access to one space, through their
// own membership or through space connections, and the reach of a connection into the space's
// items. The guard itself belongs to the spaces and space-graph areas; this is the seam through
// which the file operations call it. Implementations are shared: safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_error.hpp"
#include "ruk/core/store/records/entry_kind.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::files {

// The two kinds of access the file operations ask for.
enum class ContentAccess : std::uint8_t { kRead, kWrite };

// Which content kinds a membership descriptor allows.
struct ContentRights {
  bool read = false;
  bool write = false;
  [[nodiscard]] bool allows(ContentAccess kind) const { return kind == ContentAccess::kRead ? read : write; }
  friend bool operator==(const ContentRights&, const ContentRights&) = default;
};

struct SpaceAccess {
  store::WorkspaceRecord space;
  // The caller's membership descriptor, with what a reach through connections adds.
  ContentRights rights;
  // The caller's own membership: the descriptor without the reach.
  ContentRights own_rights;
  // Present only when the caller reaches the space through connections; the first names the
  // connection through which the caller reaches it.
  std::optional<std::vector<std::string>> reached_items;
  bool covers_space = false;     // the reach is not limited to exposed items
  bool lists_items = false;      // the exposed items may be listed
  bool withholds_items = false;  // the exposed items are held back
};

// An item of the space exposed to the caller through one reached id.
struct ExposedItem {
  std::string id;
  store::EntryKind kind = store::EntryKind::kFile;
  friend bool operator==(const ExposedItem&, const ExposedItem&) = default;
};

class SpaceGuard {
 public:
  virtual ~SpaceGuard() = default;
  // The live space and the caller's access by membership or through connections; refusals are
  // 404 "not_found" for "space", 403 "workspace_content_restricted", 403 "forbidden", 409
  // "workspace_archived".
  [[nodiscard]] virtual FileResult<SpaceAccess> access_space(const Caller& caller, const std::string& organisation_id,
                                                             const std::string& space_id, ContentAccess kind) = 0;
  // As access_space for a space the caller belongs to or reaches with a sufficient role; any
  // other space is 404 "not_found" for "space".
  [[nodiscard]] virtual FileResult<SpaceAccess> reach_space(const Caller& caller, const std::string& organisation_id,
                                                            const std::string& space_id, ContentAccess kind) = 0;
  // Whether the target is reached through the one connection id (for a drop box: whether the
  // target was created through it).
  [[nodiscard]] virtual FileResult<bool> reached_through(const SpaceAccess& access, const std::string& connection_id,
                                                         const std::string& target_id) = 0;
  // The space when it exists and is live (not deleted), else none.
  [[nodiscard]] virtual FileResult<std::optional<store::WorkspaceRecord>> live_space(const std::string& organisation_id,
                                                                                    const std::string& space_id) = 0;
  // The items exposed to the caller through one reached id.
  [[nodiscard]] virtual FileResult<std::vector<ExposedItem>> exposed_items(const SpaceAccess& access,
                                                                           const std::string& reached_id) = 0;
};

}  // namespace ruk::files
