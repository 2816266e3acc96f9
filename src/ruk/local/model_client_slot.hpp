// The running organisation's place for its model client. The slot is itself a ModelClient that
// forwards to the client it holds (a request started on the old client finishes on it when the
// client is replaced) and refuses with "the assistant is not configured" while it holds none.
// Safe from any thread: its lock is held only to read or swap the pointer, never while a request
// runs.
#pragma once

#include <memory>
#include <shared_mutex>

#include "ruk/core/agent/model_client.hpp"

namespace ruk::jobs {
class MemoryJobTransport;
}

namespace ruk::local {

class ModelClientSlot final : public agent::ModelClient {
 public:
  [[nodiscard]] Result<std::unique_ptr<agent::ProviderEventStream>, agent::ModelError> stream_messages(
      const agent::ModelRequest& request, std::stop_token stop) override;

  [[nodiscard]] std::shared_ptr<agent::ModelClient> current() const;
  void replace(std::shared_ptr<agent::ModelClient> client);

 private:
  mutable std::shared_mutex mutex_;
  std::shared_ptr<agent::ModelClient> client_;
};

// Puts the client (or none) into the slot and says whether agent turns can run. The slot is filled
// before "agent.turn" is released and the kind is held back before the slot is emptied, so no turn
// is ever offered while the slot is empty. The transport's lock and the slot's are never held
// together.
void install_model_client(jobs::MemoryJobTransport& transport, ModelClientSlot& slot,
                          std::shared_ptr<agent::ModelClient> client);

}  // namespace ruk::local
