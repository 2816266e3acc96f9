// The memory store's asks of agents to people, with their status transitions, and people's agent
// mutes. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct AskState;

class MemoryAskStore final : public AskStore {
 public:
  explicit MemoryAskStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> put_ask(const AskRecord& ask, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<AskRecord>> get_ask(const std::string& organisation_id, const std::string& ask_id) override;
  StoreResult<bool> transition_ask(const AskRecord& ask, AskStatus expected_status,
                                   std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<AskRecord>> list_person_asks(const std::string& organisation_id,
                                                       const std::string& user_id) override;
  StoreResult<std::vector<AskRecord>> list_agent_asks_since(const std::string& organisation_id,
                                                            const std::string& workspace_id,
                                                            const std::string& agent_id, Instant since) override;
  StoreResult<void> delete_ask(const AskRecord& ask) override;
  StoreResult<void> mute_agent(const AgentMuteRecord& mute, std::span<const OutboxEvent> events) override;
  StoreResult<void> unmute_agent(const std::string& organisation_id, const std::string& user_id,
                                 const std::string& workspace_id, const std::string& agent_id,
                                 std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<AgentMuteRecord>> list_mutes(const std::string& organisation_id,
                                                       const std::string& user_id) override;

 private:
  Area<AskState> state_;
};

}  // namespace ruk::store::memory
