// The request bodies of the member routes: every field described once, unknown fields refused,
// a space role sent as `space_role` taken for `workspace_role`. Value types.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/api/http/json_body.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"

namespace ruk::api::spaces {

struct AddWorkspaceMember {
  std::string user_id;
  store::WorkspaceRole workspace_role = store::WorkspaceRole::kViewer;
  static Result<AddWorkspaceMember, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};

struct AddWorkspaceMembers {
  std::vector<std::string> user_ids;
  store::WorkspaceRole workspace_role = store::WorkspaceRole::kViewer;
  static Result<AddWorkspaceMembers, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};

struct UpdateWorkspaceMember {
  store::WorkspaceRole workspace_role = store::WorkspaceRole::kViewer;
  static Result<UpdateWorkspaceMember, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};

struct SelfJoin {
  std::optional<store::WorkspaceRole> workspace_role;
  std::optional<std::string> reason;
  static Result<SelfJoin, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};

RUK_DESCRIBE_REQUEST_BODY(AddWorkspaceMember, user_id, workspace_role);
RUK_DESCRIBE_REQUEST_BODY(AddWorkspaceMembers, user_ids, workspace_role);
RUK_DESCRIBE_REQUEST_BODY(UpdateWorkspaceMember, workspace_role);
RUK_DESCRIBE_REQUEST_BODY(SelfJoin, workspace_role, reason);

}  // namespace ruk::api::spaces
