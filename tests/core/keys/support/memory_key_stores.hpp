// In-memory stand-ins for the store areas of service identities, AI settings, model credentials
// and data keys, following the memory store's documented behaviour (one lock, outbox appended in
// the same critical section). Used until the memory store implements these areas.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <map>
#include <mutex>
#include <vector>

#include "ruk/core/store/ai_settings_store.hpp"
#include "ruk/core/store/model_credential_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/vault_store.hpp"

namespace ruk::keys::testing {

class MemoryKeyStores final : public store::ServiceIdentityStore,
                              public store::AiSettingsStore,
                              public store::ModelCredentialStore,
                              public store::VaultStore {
 public:
  using Lock = std::lock_guard<std::mutex>;
  template <class T>
  using R = store::StoreResult<T>;

  // Every read and write fails with a transient error while set.
  bool unavailable = false;
  // Runs once at the start of rotate_key, before the lock: lets a test revoke the key meanwhile.
  std::function<void()> before_rotate;

  std::vector<store::OutboxEvent> outbox() {
    Lock l(mu_);
    return outbox_;
  }

  // --- service identities
  R<void> create_service_identity(const store::ServiceIdentityRecord& r, std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    identities_[{r.organisation_id, r.id}] = r;
    append(ev);
    return {};
  }
  R<std::optional<store::ServiceIdentityRecord>> get_service_identity(const std::string& org, const std::string& id) override {
    Lock l(mu_);
    RUK_CHECK(check());
    auto it = identities_.find({org, id});
    if (it == identities_.end()) return std::optional<store::ServiceIdentityRecord>();
    return std::optional(it->second);
  }
  R<std::vector<store::ServiceIdentityRecord>> list_service_identities(const std::string& org) override {
    Lock l(mu_);
    RUK_CHECK(check());
    std::vector<store::ServiceIdentityRecord> out;
    for (const auto& [k, r] : identities_) {
      if (k.first == org) out.push_back(r);
    }
    return out;
  }
  R<bool> create_service_identity_within_limit(const store::ServiceIdentityRecord& r, std::size_t max,
                                               std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    std::size_t count = 0;
    for (const auto& [k, x] : identities_) {
      if (k.first == r.organisation_id && x.status != store::ServiceIdentityStatus::kDeleted && !x.workspace_id) ++count;
    }
    if (count >= max) return false;
    identities_[{r.organisation_id, r.id}] = r;
    append(ev);
    return true;
  }
  R<void> update_service_identity(const store::ServiceIdentityRecord& r, std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    identities_[{r.organisation_id, r.id}] = r;
    append(ev);
    return {};
  }
  R<void> delete_service_identity(const store::ServiceIdentityRecord& r, std::span<const store::ApiKeyRecord> keys,
                                  std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    for (const auto& k : keys) keys_.erase(k.id);
    identities_[{r.organisation_id, r.id}] = r;
    append(ev);
    return {};
  }
  R<std::optional<store::ApiKeyRecord>> find_key_by_hash(const std::string& key_id) override {
    Lock l(mu_);
    RUK_CHECK(check());
    auto it = keys_.find(key_id);
    if (it == keys_.end()) return std::optional<store::ApiKeyRecord>();
    return std::optional(it->second);
  }
  R<std::vector<store::ApiKeyRecord>> list_keys(const std::string& org, const std::string& identity) override {
    Lock l(mu_);
    RUK_CHECK(check());
    std::vector<store::ApiKeyRecord> out;
    for (const auto& [id, k] : keys_) {
      if (k.organisation_id == org && k.service_identity_id == identity) out.push_back(k);
    }
    return out;
  }
  R<void> put_key(std::span<const store::ApiKeyRecord> keys, std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    for (const auto& k : keys) keys_[k.id] = k;
    append(ev);
    return {};
  }
  R<bool> put_key_within_limit(const store::ApiKeyRecord& key, std::size_t max,
                               std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    const auto count = std::count_if(keys_.begin(), keys_.end(), [&](const auto& e) {
      return e.second.organisation_id == key.organisation_id && e.second.service_identity_id == key.service_identity_id;
    });
    if (static_cast<std::size_t>(count) >= max) return false;
    keys_[key.id] = key;
    append(ev);
    return true;
  }
  R<bool> rotate_key(const store::ApiKeyRecord& new_key, const store::ApiKeyRecord& old_key,
                     std::span<const store::OutboxEvent> ev) override {
    if (before_rotate) std::exchange(before_rotate, nullptr)();  // runs once
    Lock l(mu_);
    RUK_CHECK(check());
    if (!keys_.contains(old_key.id)) return false;
    keys_[new_key.id] = new_key;
    keys_[old_key.id] = old_key;
    append(ev);
    return true;
  }
  R<void> revoke_key(const store::ApiKeyRecord& key, std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    keys_.erase(key.id);
    append(ev);
    return {};
  }
  R<void> touch_key(const store::ApiKeyRecord& key, Instant at, const std::optional<std::string>& network,
                    std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    if (auto it = keys_.find(key.id); it != keys_.end()) {
      it->second.last_used_at = at;
      it->second.last_used_ip = network;
    }
    append(ev);
    return {};
  }

  // --- AI settings
  R<std::optional<store::AiSettingsRecord>> get_ai_settings(const std::string& org) override {
    Lock l(mu_);
    RUK_CHECK(check());
    auto it = ai_settings_.find(org);
    if (it == ai_settings_.end()) return std::optional<store::AiSettingsRecord>();
    return std::optional(it->second);
  }
  R<void> put_ai_settings(const std::string& org, const store::AiSettingsRecord& r,
                          std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    ai_settings_[org] = r;
    append(ev);
    return {};
  }

  // --- model credentials
  R<std::vector<store::ModelCredentialRecord>> list_model_credentials(const std::string& org) override {
    Lock l(mu_);
    RUK_CHECK(check());
    std::vector<store::ModelCredentialRecord> out;
    for (const auto& [k, r] : credentials_) {
      if (k.first == org) out.push_back(r);
    }
    return out;
  }
  R<std::size_t> model_credential_count(const std::string& org) override {
    Lock l(mu_);
    RUK_CHECK(check());
    return static_cast<std::size_t>(
        std::count_if(credentials_.begin(), credentials_.end(), [&](const auto& e) { return e.first.first == org; }));
  }
  R<std::optional<store::ModelCredentialRecord>> get_model_credential(const std::string& org, const std::string& id) override {
    Lock l(mu_);
    RUK_CHECK(check());
    auto it = credentials_.find({org, id});
    if (it == credentials_.end()) return std::optional<store::ModelCredentialRecord>();
    return std::optional(it->second);
  }
  R<std::optional<store::ModelCredentialRecord>> find_model_credential(const std::string& org, const std::string& name) override {
    Lock l(mu_);
    RUK_CHECK(check());
    for (const auto& [k, r] : credentials_) {
      if (k.first == org && r.name == name) return std::optional(r);
    }
    return std::optional<store::ModelCredentialRecord>();
  }
  R<store::PutModelCredentialOutcome> put_model_credential(const store::ModelCredentialRecord& r, std::size_t max,
                                                           std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    std::size_t count = 0;
    for (const auto& [k, x] : credentials_) {
      if (k.first != r.organisation_id) continue;
      if (x.name == r.name) return store::PutModelCredentialOutcome::name_taken;
      ++count;
    }
    if (count >= max) return store::PutModelCredentialOutcome::limit_reached;
    credentials_[{r.organisation_id, r.id}] = r;
    append(ev);
    return store::PutModelCredentialOutcome::inserted;
  }
  R<store::ChangeModelCredentialOutcome> update_model_credential(const store::ModelCredentialRecord& r, Instant expected,
                                                                 std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    auto it = credentials_.find({r.organisation_id, r.id});
    if (it == credentials_.end() || it->second.updated_at != expected) return store::ChangeModelCredentialOutcome::stale;
    it->second = r;
    append(ev);
    return store::ChangeModelCredentialOutcome::written;
  }
  R<store::ChangeModelCredentialOutcome> delete_model_credential(const store::ModelCredentialRecord& r,
                                                                 std::span<const store::OutboxEvent> ev) override {
    Lock l(mu_);
    RUK_CHECK(check());
    auto it = credentials_.find({r.organisation_id, r.id});
    if (it == credentials_.end() || it->second.updated_at != r.updated_at) return store::ChangeModelCredentialOutcome::stale;
    credentials_.erase(it);
    append(ev);
    return store::ChangeModelCredentialOutcome::written;
  }

  // --- data keys
  R<std::optional<vault::DataKeyRecord>> get_data_key(const std::string& org) override {
    Lock l(mu_);
    RUK_CHECK(check());
    std::optional<vault::DataKeyRecord> best;
    for (const auto& [k, r] : data_keys_) {
      if (k.first == org) best = r;  // map order: the highest version comes last
    }
    return best;
  }
  R<vault::DataKeyRecord> put_data_key(const vault::DataKeyRecord& r) override {
    Lock l(mu_);
    RUK_CHECK(check());
    return data_keys_.try_emplace({r.organisation_id, r.version}, r).first->second;
  }

 private:
  store::StoreResult<void> check() const {
    if (unavailable) return fail(store::StoreError::transient("store unavailable"));
    return {};
  }
  void append(std::span<const store::OutboxEvent> ev) { outbox_.insert(outbox_.end(), ev.begin(), ev.end()); }

  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, store::ServiceIdentityRecord> identities_;
  std::map<std::string, store::ApiKeyRecord> keys_;
  std::map<std::string, store::AiSettingsRecord> ai_settings_;
  std::map<std::pair<std::string, std::string>, store::ModelCredentialRecord> credentials_;
  std::map<std::pair<std::string, std::int32_t>, vault::DataKeyRecord> data_keys_;
  std::vector<store::OutboxEvent> outbox_;
};

}  // namespace ruk::keys::testing
