// Chat-platform installations, user links and bindings: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

namespace ruk::store {

// Operations are declared here as the area is built; both stores implement them.
class ChatStore {
 public:
  virtual ~ChatStore() = default;
};

}  // namespace ruk::store
