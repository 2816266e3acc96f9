// Mirrored chat messages, threads, platform members and placeholders: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// Operations are declared here as the area is built; a store that does not keep an operation
// answers it as not supported.
class ChatMirrorStore {
 public:
  virtual ~ChatMirrorStore() = default;

  // Replaces any message with the same key whole.
  [[nodiscard]] virtual StoreResult<void> put_mirror_message(const MirrorMessageRecord& /*record*/) {
    return fail(unsupported_operation("put_mirror_message"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<MirrorMessageRecord>> get_mirror_message(
      const std::string& /*platform_message_key*/) {
    return fail(unsupported_operation("get_mirror_message"));
  }
  // Any one of the mirror messages of a product message.
  [[nodiscard]] virtual StoreResult<std::optional<MirrorMessageRecord>> find_mirror_message(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/,
      const std::string& /*message_id*/) {
    return fail(unsupported_operation("find_mirror_message"));
  }
  // An edit applies only with a later platform time; a delete always, once.
  [[nodiscard]] virtual StoreResult<MirrorUpdateOutcome> update_mirror_message(
      const std::string& /*platform_message_key*/, Instant /*platform_at*/, bool /*deleted*/) {
    return fail(unsupported_operation("update_mirror_message"));
  }
  [[nodiscard]] virtual StoreResult<void> put_mirror_thread(const MirrorThreadRecord& /*record*/) {
    return fail(unsupported_operation("put_mirror_thread"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<MirrorThreadRecord>> get_mirror_thread(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("get_mirror_thread"));
  }
  // The thread, the conversation's mirror messages and hidden messages, and the thread's prompts.
  [[nodiscard]] virtual StoreResult<void> delete_mirror_thread(const std::string& /*organisation_id*/,
                                                               const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("delete_mirror_thread"));
  }
  [[nodiscard]] virtual StoreResult<void> put_platform_member(const PlatformMemberRecord& /*record*/) {
    return fail(unsupported_operation("put_platform_member"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_platform_member(const std::string& /*organisation_id*/,
                                                                 const std::string& /*binding_id*/,
                                                                 const std::string& /*platform_user_id*/) {
    return fail(unsupported_operation("delete_platform_member"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<PlatformMemberRecord>> get_platform_member(
      const std::string& /*organisation_id*/, const std::string& /*binding_id*/,
      const std::string& /*platform_user_id*/) {
    return fail(unsupported_operation("get_platform_member"));
  }
  // By platform user id.
  [[nodiscard]] virtual StoreResult<std::vector<PlatformMemberRecord>> list_platform_members(
      const std::string& /*organisation_id*/, const std::string& /*binding_id*/) {
    return fail(unsupported_operation("list_platform_members"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_binding_members(const std::string& /*organisation_id*/,
                                                                 const std::string& /*binding_id*/) {
    return fail(unsupported_operation("delete_binding_members"));
  }
  [[nodiscard]] virtual StoreResult<void> hide_mirror_message(const std::string& /*organisation_id*/,
                                                              const std::string& /*conversation_id*/,
                                                              const std::string& /*platform_message_key*/,
                                                              const std::string& /*platform_user_id*/) {
    return fail(unsupported_operation("hide_mirror_message"));
  }
  [[nodiscard]] virtual StoreResult<std::uint32_t> count_hidden_messages(const std::string& /*organisation_id*/,
                                                                         const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("count_hidden_messages"));
  }
  // True for the one call that recorded the prompt of this platform user in this thread.
  [[nodiscard]] virtual StoreResult<bool> record_mirror_prompt(const std::string& /*thread_key*/,
                                                               const std::string& /*platform_user_id*/) {
    return fail(unsupported_operation("record_mirror_prompt"));
  }
  [[nodiscard]] virtual StoreResult<void> put_placeholder(const PlaceholderRecord& /*record*/,
                                                          std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_placeholder"));
  }

  // ---- Placeholders ----
  [[nodiscard]] virtual StoreResult<std::optional<PlaceholderRecord>> get_placeholder(
      const std::string& /*organisation_id*/, const std::string& /*placeholder_id*/) {
    return fail(unsupported_operation("get_placeholder"));
  }
  // Indexing a message again renews its indexing time.
  [[nodiscard]] virtual StoreResult<void> put_placeholder_message(const std::string& /*organisation_id*/,
                                                                  const std::string& /*placeholder_id*/,
                                                                  const MessageRef& /*message*/) {
    return fail(unsupported_operation("put_placeholder_message"));
  }
  [[nodiscard]] virtual StoreResult<void> remove_placeholder_message(const std::string& /*organisation_id*/,
                                                                     const std::string& /*placeholder_id*/,
                                                                     const MessageRef& /*message*/) {
    return fail(unsupported_operation("remove_placeholder_message"));
  }
  // The stored erasure; the candidate is stored only when there is none.
  [[nodiscard]] virtual StoreResult<PlaceholderErasure> ensure_placeholder_erasure(
      const std::string& /*organisation_id*/, const std::string& /*placeholder_id*/,
      const PlaceholderErasure& /*candidate*/) {
    return fail(unsupported_operation("ensure_placeholder_erasure"));
  }
  // Unindexes the erased messages and stores the new state, together.
  [[nodiscard]] virtual StoreResult<void> record_placeholder_erasure(const std::string& /*organisation_id*/,
                                                                     const std::string& /*placeholder_id*/,
                                                                     const PlaceholderErasure& /*erasure*/,
                                                                     std::span<const MessageRef> /*erased*/) {
    return fail(unsupported_operation("record_placeholder_erasure"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<PlaceholderErasure>> get_placeholder_erasure(
      const std::string& /*organisation_id*/, const std::string& /*placeholder_id*/) {
    return fail(unsupported_operation("get_placeholder_erasure"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_placeholder_erasure(const std::string& /*organisation_id*/,
                                                                     const std::string& /*placeholder_id*/,
                                                                     std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_placeholder_erasure"));
  }
  // By conversation id, then message id.
  [[nodiscard]] virtual StoreResult<std::vector<MessageRef>> list_placeholder_messages(
      const std::string& /*organisation_id*/, const std::string& /*placeholder_id*/) {
    return fail(unsupported_operation("list_placeholder_messages"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<Instant>> get_placeholder_message_indexed_at(
      const std::string& /*organisation_id*/, const std::string& /*placeholder_id*/, const MessageRef& /*message*/) {
    return fail(unsupported_operation("get_placeholder_message_indexed_at"));
  }
  // By placeholder id, then message id.
  [[nodiscard]] virtual StoreResult<std::vector<PlaceholderMessage>> list_conversation_placeholder_messages(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("list_conversation_placeholder_messages"));
  }
  // The placeholder only; its messages, links and erasure have their own removals.
  [[nodiscard]] virtual StoreResult<void> delete_placeholder(const std::string& /*organisation_id*/,
                                                             const std::string& /*placeholder_id*/,
                                                             std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_placeholder"));
  }
  // True when `holder` holds the conversation's lease afterwards; an expired lease is taken over.
  // Acquiring a lease already held keeps its expiry.
  [[nodiscard]] virtual StoreResult<bool> acquire_placeholder_lease(const std::string& /*organisation_id*/,
                                                                    const std::string& /*conversation_id*/,
                                                                    const std::string& /*holder*/, Ttl /*ttl*/) {
    return fail(unsupported_operation("acquire_placeholder_lease"));
  }
  // True when the holder's live lease was extended; an expired lease is lost.
  [[nodiscard]] virtual StoreResult<bool> renew_placeholder_lease(const std::string& /*organisation_id*/,
                                                                  const std::string& /*conversation_id*/,
                                                                  const std::string& /*holder*/, Ttl /*ttl*/) {
    return fail(unsupported_operation("renew_placeholder_lease"));
  }
  [[nodiscard]] virtual StoreResult<void> release_placeholder_lease(const std::string& /*organisation_id*/,
                                                                    const std::string& /*conversation_id*/,
                                                                    const std::string& /*holder*/) {
    return fail(unsupported_operation("release_placeholder_lease"));
  }
  [[nodiscard]] virtual StoreResult<void> add_user_placeholder(const std::string& /*organisation_id*/,
                                                               const std::string& /*user_id*/,
                                                               const std::string& /*placeholder_id*/) {
    return fail(unsupported_operation("add_user_placeholder"));
  }
  // Ascending.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_user_placeholders(
      const std::string& /*organisation_id*/, const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_user_placeholders"));
  }
  [[nodiscard]] virtual StoreResult<void> remove_user_placeholder(const std::string& /*organisation_id*/,
                                                                  const std::string& /*user_id*/,
                                                                  const std::string& /*placeholder_id*/) {
    return fail(unsupported_operation("remove_user_placeholder"));
  }
};

}  // namespace ruk::store
