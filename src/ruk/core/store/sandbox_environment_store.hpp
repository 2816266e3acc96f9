// Sandbox environments and their builds: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

namespace ruk::store {

// Operations are declared here as the area is built; both stores implement them.
class SandboxEnvironmentStore {
 public:
  virtual ~SandboxEnvironmentStore() = default;
};

}  // namespace ruk::store
