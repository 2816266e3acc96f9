// Connections between spaces: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

namespace ruk::store {

// Operations are declared here as the area is built; both stores implement them.
class WorkspaceGraphStore {
 public:
  virtual ~WorkspaceGraphStore() = default;
};

}  // namespace ruk::store
