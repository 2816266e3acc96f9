// Every organisation has one default space; people who enter an organisation join it and every
// live auto-join space. Synchronous domain operations over the store interfaces; safe from any
// thread (the stores guard themselves). No lock is held across calls.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::domain {

// Someone to add to a space.
struct NewMember {
  std::string user_id;
  store::WorkspaceRole role = store::WorkspaceRole::kViewer;
  store::JoinedVia joined_via = store::JoinedVia::kAdded;
};

// "General", "Allgemein", ... by the organisation's default language (English without one).
[[nodiscard]] std::string_view default_space_name(std::optional<store::Locale> locale);

// Makes sure the organisation's default space exists (creating it, green and auto-join, named in
// the organisation's language, with the members as its first members) and that the members are
// in it; answers its id. A name another space holds gets " (2)" ... " (20)" appended.
[[nodiscard]] Result<std::string, SpaceError> ensure_default_space(const SpaceServices& services,
                                                                   std::string_view organisation_id,
                                                                   std::span<const NewMember> members);

// Adds the members who are not in the space yet, with one "workspace_member.added" each, in one
// store write.
[[nodiscard]] Result<void, SpaceError> add_space_members(const SpaceServices& services,
                                                         std::string_view organisation_id,
                                                         std::string_view workspace_id,
                                                         std::span<const NewMember> members);

// The person who just entered the organisation joins its default space (created when missing) and
// every active auto-join space. Never fails its caller: the first error ends the work.
void join_default_spaces(const SpaceServices& services, const store::UserRecord& user);

}  // namespace ruk::domain
