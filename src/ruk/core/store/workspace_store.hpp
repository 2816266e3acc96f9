// Spaces, their names and members: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <string>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class WorkspaceStore {
 public:
  virtual ~WorkspaceStore() = default;

  // The members of a space in user_id order; the position key is a user id.
  [[nodiscard]] virtual StoreResult<Page<WorkspaceMemberRecord>> list_members(const std::string& organisation_id,
                                                                              const std::string& workspace_id,
                                                                              const PageRequest& page) = 0;
};

}  // namespace ruk::store
