// The events of a new space and of members joining a space, ready to be stored with the change.
// Pure builders; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain {

// "workspace_member.added" of the member's space, with its role and how it joined.
[[nodiscard]] store::OutboxEvent publish_member_added_event(std::optional<std::string_view> actor,
                                                            const store::WorkspaceMemberRecord& member);

// "workspace.created" first, then one "workspace_member.added" per member, in list order.
[[nodiscard]] std::vector<store::OutboxEvent> space_creation_events(
    std::optional<std::string_view> actor, const store::WorkspaceRecord& record,
    std::span<const store::WorkspaceMemberRecord> members);

}  // namespace ruk::domain
