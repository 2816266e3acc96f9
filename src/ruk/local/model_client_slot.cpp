#include "ruk/local/model_client_slot.hpp"

#include <mutex>

#include "ruk/core/jobs/memory_job_transport.hpp"

namespace ruk::local {

namespace {
constexpr std::string_view kAgentTurn = "agent.turn";
}

Result<std::unique_ptr<agent::ProviderEventStream>, agent::ModelError> ModelClientSlot::stream_messages(
    const agent::ModelRequest& request, std::stop_token stop) {
  auto client = current();
  if (!client) return fail(agent::ModelError::unavailable("the assistant is not configured"));
  return client->stream_messages(request, std::move(stop));
}

std::shared_ptr<agent::ModelClient> ModelClientSlot::current() const {
  std::shared_lock lock(mutex_);
  return client_;
}

void ModelClientSlot::replace(std::shared_ptr<agent::ModelClient> client) {
  std::shared_ptr<agent::ModelClient> previous;
  {
    std::unique_lock lock(mutex_);
    previous = std::exchange(client_, std::move(client));
  }
  // The previous client is released here, outside the lock, unless a running request holds it.
}

void install_model_client(jobs::MemoryJobTransport& transport, ModelClientSlot& slot,
                          std::shared_ptr<agent::ModelClient> client) {
  if (client) {
    slot.replace(std::move(client));
    transport.hold_back_kind(kAgentTurn, false);
  } else {
    transport.hold_back_kind(kAgentTurn, true);
    slot.replace(nullptr);
  }
}

}  // namespace ruk::local
