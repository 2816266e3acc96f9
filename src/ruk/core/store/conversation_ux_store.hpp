// The state beside a conversation's log: queue, forks, feedback: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

namespace ruk::store {

// Operations are declared here as the area is built; both stores implement them.
class ConversationUxStore {
 public:
  virtual ~ConversationUxStore() = default;
};

}  // namespace ruk::store
