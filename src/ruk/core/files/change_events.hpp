// What a write into a space adds when the caller reached the space through a space connection:
// the two "workspace_connection.file_written" events (one for each space) and the record that the
// entry was created through that connection. Safe from any thread; events read the task's actor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/files/space_access.hpp"
#include "ruk/core/store/records/file_change.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::files {

// The space through which the caller writes: none when the caller's own membership may write,
// or when the access carries no reached items.
[[nodiscard]] std::optional<std::string> reaching_space_for_write(const SpaceAccess& access);

// Empty, or two events: the first scoped to the space written into, the second to the reaching
// space. Change words: "created", "updated", "renamed", "moved", "trashed".
[[nodiscard]] std::vector<store::OutboxEvent> file_change_events(const SpaceAccess& access, std::string_view item_id,
                                                                 store::EntryKind kind, std::string_view change,
                                                                 std::int32_t version);

// The record that the item was created through the caller's connection, when there is one.
[[nodiscard]] std::optional<store::ConnectionWrite> connection_write_record(const SpaceAccess& access,
                                                                           std::string_view item_id,
                                                                           store::EntryKind kind, Instant now);

}  // namespace ruk::files
