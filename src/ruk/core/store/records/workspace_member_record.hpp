// A member of a space. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/member_type.hpp"

namespace ruk::store {

enum class WorkspaceRole { kViewer, kEditor, kAdmin };
RUK_STORE_ENUM_WORDS(WorkspaceRole, std::string_view("viewer"), std::string_view("editor"), std::string_view("admin"));

enum class JoinedVia { kCreated, kSignup, kAdded, kAutoJoin, kSelfJoin, kMigration };
RUK_STORE_ENUM_WORDS(JoinedVia, std::string_view("created"), std::string_view("signup"), std::string_view("added"),
                     std::string_view("auto_join"), std::string_view("self_join"), std::string_view("migration"));

struct WorkspaceMemberRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string user_id;
  WorkspaceRole workspace_role = WorkspaceRole::kViewer;
  JoinedVia joined_via = JoinedVia::kAdded;
  std::optional<std::string> added_by;
  Instant joined_at;
  Instant updated_at;
  MemberType member_type = MemberType::kUser;
  friend bool operator==(const WorkspaceMemberRecord&, const WorkspaceMemberRecord&) = default;
};

}  // namespace ruk::store
