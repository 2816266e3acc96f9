// A member of a space. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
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
RUK_DESCRIBE_RECORD(WorkspaceMemberRecord, organisation_id, workspace_id, user_id, workspace_role, joined_via,
                    added_by, joined_at, updated_at, member_type);
constexpr auto json_field_forms(const WorkspaceMemberRecord*) {
  return std::tuple{json::field(&WorkspaceMemberRecord::member_type, json::Presence::kDefault)};
}

}  // namespace ruk::store
