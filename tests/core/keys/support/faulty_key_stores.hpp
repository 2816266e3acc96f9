// The memory store's service-identity, AI-settings, model-credential and data-key areas behind
// one object, with two test levers the real store does not offer: a switch that makes every call
// fail as an unavailable store does, and a hook run once just before rotate_key reaches the store
// (to revoke the key meanwhile). Every call that passes the levers is the memory store's own.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ruk/core/store/ai_settings_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/model_credential_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/vault_store.hpp"

namespace ruk::keys::testing {

class FaultyKeyStores final : public store::ServiceIdentityStore,
                              public store::AiSettingsStore,
                              public store::ModelCredentialStore,
                              public store::VaultStore {
 public:
  template <class T>
  using R = store::StoreResult<T>;
  using Events = std::span<const store::OutboxEvent>;

  explicit FaultyKeyStores(std::shared_ptr<store::memory::MemoryStore> memory = store::memory::MemoryStore::create())
      : memory_(std::move(memory)), stores_(memory_->stores()) {}

  // Every call fails with a transient error while set.
  bool unavailable = false;
  // Runs once at the start of rotate_key, before the store is reached.
  std::function<void()> before_rotate;

  // Every event appended to the memory store's outbox, in append order.
  std::vector<store::OutboxEvent> outbox() {
    return memory_->locked([](store::memory::LockedStore& held) {
      std::vector<store::OutboxEvent> out;
      for (const auto& entry : held.outbox().events) out.push_back(entry.event);
      return out;
    });
  }

  // --- service identities
  R<void> create_service_identity(const store::ServiceIdentityRecord& r, Events ev) override {
    RUK_CHECK(check());
    return si().create_service_identity(r, ev);
  }
  R<std::optional<store::ServiceIdentityRecord>> get_service_identity(const std::string& org,
                                                                      const std::string& id) override {
    RUK_CHECK(check());
    return si().get_service_identity(org, id);
  }
  R<std::vector<store::ServiceIdentityRecord>> list_service_identities(const std::string& org) override {
    RUK_CHECK(check());
    return si().list_service_identities(org);
  }
  R<bool> create_service_identity_within_limit(const store::ServiceIdentityRecord& r, std::size_t max,
                                               Events ev) override {
    RUK_CHECK(check());
    return si().create_service_identity_within_limit(r, max, ev);
  }
  R<void> update_service_identity(const store::ServiceIdentityRecord& r, Events ev) override {
    RUK_CHECK(check());
    return si().update_service_identity(r, ev);
  }
  R<void> delete_service_identity(const store::ServiceIdentityRecord& r, std::span<const store::ApiKeyRecord> keys,
                                  Events ev) override {
    RUK_CHECK(check());
    return si().delete_service_identity(r, keys, ev);
  }
  R<std::optional<store::ApiKeyRecord>> find_key_by_hash(const std::string& key_id) override {
    RUK_CHECK(check());
    return si().find_key_by_hash(key_id);
  }
  R<std::vector<store::ApiKeyRecord>> list_keys(const std::string& org, const std::string& identity) override {
    RUK_CHECK(check());
    return si().list_keys(org, identity);
  }
  R<void> put_key(std::span<const store::ApiKeyRecord> keys, Events ev) override {
    RUK_CHECK(check());
    return si().put_key(keys, ev);
  }
  R<bool> put_key_within_limit(const store::ApiKeyRecord& key, std::size_t max, Events ev) override {
    RUK_CHECK(check());
    return si().put_key_within_limit(key, max, ev);
  }
  R<bool> rotate_key(const store::ApiKeyRecord& new_key, const store::ApiKeyRecord& old_key, Events ev) override {
    if (before_rotate) std::exchange(before_rotate, nullptr)();
    RUK_CHECK(check());
    return si().rotate_key(new_key, old_key, ev);
  }
  R<void> revoke_key(const store::ApiKeyRecord& key, Events ev) override {
    RUK_CHECK(check());
    return si().revoke_key(key, ev);
  }
  R<void> touch_key(const store::ApiKeyRecord& key, Instant at, const std::optional<std::string>& network,
                    Events ev) override {
    RUK_CHECK(check());
    return si().touch_key(key, at, network, ev);
  }

  // --- AI settings
  R<std::optional<store::AiSettingsRecord>> get_ai_settings(const std::string& org) override {
    RUK_CHECK(check());
    return stores_.ai_settings_store->get_ai_settings(org);
  }
  R<void> put_ai_settings(const std::string& org, const store::AiSettingsRecord& r, Events ev) override {
    RUK_CHECK(check());
    return stores_.ai_settings_store->put_ai_settings(org, r, ev);
  }

  // --- model credentials
  R<std::vector<store::ModelCredentialRecord>> list_model_credentials(const std::string& org) override {
    RUK_CHECK(check());
    return mc().list_model_credentials(org);
  }
  R<std::size_t> model_credential_count(const std::string& org) override {
    RUK_CHECK(check());
    return mc().model_credential_count(org);
  }
  R<std::optional<store::ModelCredentialRecord>> get_model_credential(const std::string& org,
                                                                      const std::string& id) override {
    RUK_CHECK(check());
    return mc().get_model_credential(org, id);
  }
  R<std::optional<store::ModelCredentialRecord>> find_model_credential(const std::string& org,
                                                                       const std::string& name) override {
    RUK_CHECK(check());
    return mc().find_model_credential(org, name);
  }
  R<store::PutModelCredentialOutcome> put_model_credential(const store::ModelCredentialRecord& r, std::size_t max,
                                                           Events ev) override {
    RUK_CHECK(check());
    return mc().put_model_credential(r, max, ev);
  }
  R<store::ChangeModelCredentialOutcome> update_model_credential(const store::ModelCredentialRecord& r,
                                                                 Instant expected, Events ev) override {
    RUK_CHECK(check());
    return mc().update_model_credential(r, expected, ev);
  }
  R<store::ChangeModelCredentialOutcome> delete_model_credential(const store::ModelCredentialRecord& r,
                                                                 Events ev) override {
    RUK_CHECK(check());
    return mc().delete_model_credential(r, ev);
  }

  // --- data keys
  R<std::optional<store::DataKeyRecord>> get_data_key(const std::string& org) override {
    RUK_CHECK(check());
    return stores_.vault_store->get_data_key(org);
  }
  R<store::DataKeyRecord> put_data_key(const store::DataKeyRecord& r) override {
    RUK_CHECK(check());
    return stores_.vault_store->put_data_key(r);
  }

 private:
  store::StoreResult<void> check() const {
    if (unavailable) return fail(store::StoreError::transient("store unavailable"));
    return {};
  }
  store::ServiceIdentityStore& si() { return *stores_.service_identity_store; }
  store::ModelCredentialStore& mc() { return *stores_.model_credential_store; }

  std::shared_ptr<store::memory::MemoryStore> memory_;
  store::Stores stores_;
};

}  // namespace ruk::keys::testing
