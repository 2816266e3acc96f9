// A conversation store where rival writers race the one under test: before each of the next
// `rivals` appends, another writer stores its own message at the position being claimed.
// Everything else goes to the wrapped store.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ruk/core/store/conversation_store.hpp"

namespace ruk::conversations::testing {

class ContendedConversations final : public store::ConversationStore {
 public:
  explicit ContendedConversations(std::shared_ptr<store::ConversationStore> inner) : inner_(std::move(inner)) {}

  std::atomic<int> rivals{0};
  std::atomic<int> appends{0};  // attempts by the writer under test

  store::StoreResult<void> append_message(const std::string& o, const std::string& c,
                                          const store::StoredMessage& m) override {
    ++appends;
    if (rivals > 0) {
      --rivals;
      store::StoredMessage rival = m;
      rival.id = "rival-" + std::to_string(m.seq);
      (void)inner_->append_message(o, c, rival);
    }
    return inner_->append_message(o, c, m);
  }

  store::StoreResult<void> put_conversation(const store::ConversationRecord& r,
                                            std::span<const store::OutboxEvent> e) override {
    return inner_->put_conversation(r, e);
  }
  store::StoreResult<std::optional<store::ConversationRecord>> get_conversation(const std::string& o,
                                                                                const std::string& c) override {
    return inner_->get_conversation(o, c);
  }
  store::StoreResult<store::Page<store::ConversationRecord>> list_user_conversations(
      const std::string& o, const std::string& w, const std::string& u, const store::PageRequest& p) override {
    return inner_->list_user_conversations(o, w, u, p);
  }
  store::StoreResult<std::vector<store::ConversationRecord>> list_conversations_of_user(const std::string& o,
                                                                                       const std::string& u) override {
    return inner_->list_conversations_of_user(o, u);
  }
  store::StoreResult<void> insert_conversation(const store::ConversationRecord& r) override {
    return inner_->insert_conversation(r);
  }
  store::StoreResult<void> set_reply_state(const std::string& o, const std::string& c,
                                           const store::ReplyStats& s) override {
    return inner_->set_reply_state(o, c, s);
  }
  store::StoreResult<bool> clear_conversation_agent(const std::string& o, const std::string& c,
                                                    const std::string& a) override {
    return inner_->clear_conversation_agent(o, c, a);
  }
  store::StoreResult<std::optional<store::StoredMessage>> get_last_message(const std::string& o,
                                                                           const std::string& c) override {
    return inner_->get_last_message(o, c);
  }
  store::StoreResult<std::vector<store::StoredMessage>> list_messages(const std::string& o,
                                                                      const std::string& c) override {
    return inner_->list_messages(o, c);
  }
  store::StoreResult<std::optional<store::StoredMessage>> get_message(const std::string& o, const std::string& c,
                                                                      std::int64_t s) override {
    return inner_->get_message(o, c, s);
  }
  store::StoreResult<std::optional<store::StoredMessage>> find_message(const std::string& o, const std::string& c,
                                                                       const std::string& id) override {
    return inner_->find_message(o, c, id);
  }
  store::StoreResult<std::vector<store::StoredMessage>> list_latest_messages(const std::string& o,
                                                                             const std::string& c,
                                                                             std::uint32_t l) override {
    return inner_->list_latest_messages(o, c, l);
  }
  store::StoreResult<std::vector<store::StoredMessage>> list_first_messages(const std::string& o,
                                                                            const std::string& c,
                                                                            std::uint32_t l) override {
    return inner_->list_first_messages(o, c, l);
  }
  store::StoreResult<std::optional<store::StoredClaim>> claim_conversation_run(const std::string& o,
                                                                               const std::string& c,
                                                                               const store::StoredClaim& cl) override {
    return inner_->claim_conversation_run(o, c, cl);
  }
  store::StoreResult<void> delete_conversation_run(const std::string& o, const std::string& c,
                                                   const std::string& r) override {
    return inner_->delete_conversation_run(o, c, r);
  }
  store::StoreResult<void> release_conversation_claim(const std::string& o, const std::string& c,
                                                      const store::StoredClaim& cl) override {
    return inner_->release_conversation_claim(o, c, cl);
  }
  store::StoreResult<bool> renew_conversation_run(const std::string& o, const std::string& c,
                                                  const std::string& r) override {
    return inner_->renew_conversation_run(o, c, r);
  }

 private:
  std::shared_ptr<store::ConversationStore> inner_;
};

}  // namespace ruk::conversations::testing
