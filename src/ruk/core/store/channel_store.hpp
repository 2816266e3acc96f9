// Channels of spaces: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <string>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class ChannelStore {
 public:
  virtual ~ChannelStore() = default;

  // The channel's conversations by latest activity, newest first.
  [[nodiscard]] virtual StoreResult<Page<ConversationActivity>> list_channel_conversations(
      const std::string& organisation_id, const std::string& channel_id, const PageRequest& page) = 0;
};

}  // namespace ruk::store
