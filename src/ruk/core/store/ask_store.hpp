// Asks of agents to people and agent mutes: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/agent_mute_record.hpp"
#include "ruk/core/store/records/ask_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// Listings of asks are newest first, ties by id descending.
class AskStore {
 public:
  virtual ~AskStore() = default;

  [[nodiscard]] virtual StoreResult<void> put_ask(const AskRecord& /*ask*/, std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_ask"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<AskRecord>> get_ask(const std::string& /*organisation_id*/,
                                                                      const std::string& /*ask_id*/) {
    return fail(unsupported_operation("get_ask"));
  }
  // Compare-and-set on the stored status; the events only when the ask changed.
  [[nodiscard]] virtual StoreResult<bool> transition_ask(const AskRecord& /*ask*/, AskStatus /*expected_status*/,
                                                         std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("transition_ask"));
  }
  // The asks whose recipients include the user.
  [[nodiscard]] virtual StoreResult<std::vector<AskRecord>> list_person_asks(const std::string& /*organisation_id*/,
                                                                             const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_person_asks"));
  }
  // The agent's asks in the space created at or after `since`, every status.
  [[nodiscard]] virtual StoreResult<std::vector<AskRecord>> list_agent_asks_since(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/, const std::string& /*agent_id*/,
      Instant /*since*/) {
    return fail(unsupported_operation("list_agent_asks_since"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_ask(const AskRecord& /*ask*/) {
    return fail(unsupported_operation("delete_ask"));
  }
  [[nodiscard]] virtual StoreResult<void> mute_agent(const AgentMuteRecord& /*mute*/,
                                                     std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("mute_agent"));
  }
  // The events always.
  [[nodiscard]] virtual StoreResult<void> unmute_agent(const std::string& /*organisation_id*/,
                                                       const std::string& /*user_id*/,
                                                       const std::string& /*workspace_id*/,
                                                       const std::string& /*agent_id*/,
                                                       std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("unmute_agent"));
  }
  // By space id, then agent id.
  [[nodiscard]] virtual StoreResult<std::vector<AgentMuteRecord>> list_mutes(const std::string& /*organisation_id*/,
                                                                             const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_mutes"));
  }
};

}  // namespace ruk::store
