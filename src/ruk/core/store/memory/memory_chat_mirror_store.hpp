// The memory store's chat mirror: mirrored messages, threads, platform rosters, hidden messages,
// once-only prompts, placeholders, their erasures, conversation leases (on the monotonic clock) and
// the people-to-placeholder index. Safe from any thread (the store's mutex).
#pragma once

#include <future>
#include <memory>

#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct ChatMirrorState;

class MemoryChatMirrorStore final : public ChatMirrorStore {
 public:
  explicit MemoryChatMirrorStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> put_mirror_message(const MirrorMessageRecord& record) override;
  StoreResult<std::optional<MirrorMessageRecord>> get_mirror_message(const std::string& platform_message_key) override;
  StoreResult<std::optional<MirrorMessageRecord>> find_mirror_message(const std::string& organisation_id,
                                                                      const std::string& conversation_id,
                                                                      const std::string& message_id) override;
  StoreResult<MirrorUpdateOutcome> update_mirror_message(const std::string& platform_message_key, Instant platform_at,
                                                         bool deleted) override;
  StoreResult<void> put_mirror_thread(const MirrorThreadRecord& record) override;
  StoreResult<std::optional<MirrorThreadRecord>> get_mirror_thread(const std::string& organisation_id,
                                                                   const std::string& conversation_id) override;
  StoreResult<void> delete_mirror_thread(const std::string& organisation_id,
                                         const std::string& conversation_id) override;
  StoreResult<void> put_platform_member(const PlatformMemberRecord& record) override;
  StoreResult<void> delete_platform_member(const std::string& organisation_id, const std::string& binding_id,
                                           const std::string& platform_user_id) override;
  StoreResult<std::optional<PlatformMemberRecord>> get_platform_member(const std::string& organisation_id,
                                                                       const std::string& binding_id,
                                                                       const std::string& platform_user_id) override;
  StoreResult<std::vector<PlatformMemberRecord>> list_platform_members(const std::string& organisation_id,
                                                                       const std::string& binding_id) override;
  StoreResult<void> delete_binding_members(const std::string& organisation_id, const std::string& binding_id) override;
  StoreResult<void> hide_mirror_message(const std::string& organisation_id, const std::string& conversation_id,
                                        const std::string& platform_message_key,
                                        const std::string& platform_user_id) override;
  StoreResult<std::uint32_t> count_hidden_messages(const std::string& organisation_id,
                                                   const std::string& conversation_id) override;
  StoreResult<bool> record_mirror_prompt(const std::string& thread_key, const std::string& platform_user_id) override;
  StoreResult<void> put_placeholder(const PlaceholderRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<PlaceholderRecord>> get_placeholder(const std::string& organisation_id,
                                                                const std::string& placeholder_id) override;
  StoreResult<void> put_placeholder_message(const std::string& organisation_id, const std::string& placeholder_id,
                                            const MessageRef& message) override;
  StoreResult<void> remove_placeholder_message(const std::string& organisation_id, const std::string& placeholder_id,
                                               const MessageRef& message) override;
  StoreResult<PlaceholderErasure> ensure_placeholder_erasure(const std::string& organisation_id,
                                                             const std::string& placeholder_id,
                                                             const PlaceholderErasure& candidate) override;
  StoreResult<void> record_placeholder_erasure(const std::string& organisation_id, const std::string& placeholder_id,
                                               const PlaceholderErasure& erasure,
                                               std::span<const MessageRef> erased) override;
  StoreResult<std::optional<PlaceholderErasure>> get_placeholder_erasure(const std::string& organisation_id,
                                                                         const std::string& placeholder_id) override;
  StoreResult<void> delete_placeholder_erasure(const std::string& organisation_id, const std::string& placeholder_id,
                                               std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<MessageRef>> list_placeholder_messages(const std::string& organisation_id,
                                                                 const std::string& placeholder_id) override;
  StoreResult<std::optional<Instant>> get_placeholder_message_indexed_at(const std::string& organisation_id,
                                                                         const std::string& placeholder_id,
                                                                         const MessageRef& message) override;
  StoreResult<std::vector<PlaceholderMessage>> list_conversation_placeholder_messages(
      const std::string& organisation_id, const std::string& conversation_id) override;
  StoreResult<void> delete_placeholder(const std::string& organisation_id, const std::string& placeholder_id,
                                       std::span<const OutboxEvent> events) override;
  StoreResult<bool> acquire_placeholder_lease(const std::string& organisation_id, const std::string& conversation_id,
                                              const std::string& holder, Ttl ttl) override;
  StoreResult<bool> renew_placeholder_lease(const std::string& organisation_id, const std::string& conversation_id,
                                            const std::string& holder, Ttl ttl) override;
  StoreResult<void> release_placeholder_lease(const std::string& organisation_id, const std::string& conversation_id,
                                              const std::string& holder) override;
  StoreResult<void> add_user_placeholder(const std::string& organisation_id, const std::string& user_id,
                                         const std::string& placeholder_id) override;
  StoreResult<std::vector<std::string>> list_user_placeholders(const std::string& organisation_id,
                                                               const std::string& user_id) override;
  StoreResult<void> remove_user_placeholder(const std::string& organisation_id, const std::string& user_id,
                                            const std::string& placeholder_id) override;

 private:
  Area<ChatMirrorState> state_;
};

// Tests only: arms the one-shot pause of the next erasure of placeholder messages. The erasure
// makes `started` ready once it has taken the pause (outside the lock) and waits until `resume` is
// set or dropped; operations of other callers run meanwhile.
struct ErasurePauseControl {
  std::future<void> started;
  std::promise<void> resume;
};
[[nodiscard]] ErasurePauseControl arm_erasure_pause_for_testing(MemoryStore& store);

}  // namespace ruk::store::memory
