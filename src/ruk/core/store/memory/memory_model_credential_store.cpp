#include "ruk/core/store/memory/memory_model_credential_store.hpp"

#include "ruk/core/store/memory/state/model_credential_state.hpp"

namespace ruk::store::memory {

namespace {

using CredentialMap = decltype(ModelCredentialState::credentials);

// The organisation's entries: its keys come together because the organisation leads the key.
template <class F>
void for_each_of(const CredentialMap& credentials, const std::string& organisation_id, F&& visit) {
  for (auto it = credentials.lower_bound({organisation_id, std::string()});
       it != credentials.end() && it->first.first == organisation_id; ++it)
    if (!visit(it->second)) return;
}

}  // namespace

MemoryModelCredentialStore::MemoryModelCredentialStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ModelCredentialState>()) {}

MemoryAiSettingsStore::MemoryAiSettingsStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ModelCredentialState>()) {}

StoreResult<std::vector<ModelCredentialRecord>> MemoryModelCredentialStore::list_model_credentials(
    const std::string& organisation_id) {
  return state_.locked([&](ModelCredentialState& state) {
    std::vector<ModelCredentialRecord> out;
    for_each_of(state.credentials, organisation_id, [&](const ModelCredentialRecord& record) {
      out.push_back(record);
      return true;
    });
    return out;
  });
}

StoreResult<std::size_t> MemoryModelCredentialStore::model_credential_count(const std::string& organisation_id) {
  return state_.locked([&](ModelCredentialState& state) {
    std::size_t count = 0;
    for_each_of(state.credentials, organisation_id, [&](const ModelCredentialRecord&) {
      ++count;
      return true;
    });
    return count;
  });
}

StoreResult<std::optional<ModelCredentialRecord>> MemoryModelCredentialStore::get_model_credential(
    const std::string& organisation_id, const std::string& id) {
  return state_.locked([&](ModelCredentialState& state) -> std::optional<ModelCredentialRecord> {
    auto it = state.credentials.find({organisation_id, id});
    if (it == state.credentials.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::optional<ModelCredentialRecord>> MemoryModelCredentialStore::find_model_credential(
    const std::string& organisation_id, const std::string& name) {
  return state_.locked([&](ModelCredentialState& state) {
    std::optional<ModelCredentialRecord> found;
    for_each_of(state.credentials, organisation_id, [&](const ModelCredentialRecord& record) {
      if (record.name != name) return true;
      found = record;
      return false;
    });
    return found;
  });
}

StoreResult<PutModelCredentialOutcome> MemoryModelCredentialStore::put_model_credential(
    const ModelCredentialRecord& record, std::size_t max_per_organisation, std::span<const OutboxEvent> events) {
  return state_.locked([&](ModelCredentialState& state, LockedStore& lock) {
    auto& credentials = state.credentials;
    bool name_taken = false;
    std::size_t held = 0;
    for_each_of(credentials, record.organisation_id, [&](const ModelCredentialRecord& stored) {
      name_taken = stored.name == record.name;
      ++held;
      return !name_taken;
    });
    if (name_taken) return PutModelCredentialOutcome::name_taken;
    // Replacing a record under the same id does not add one.
    const bool replaces = credentials.contains({record.organisation_id, record.id});
    if (!replaces && held >= max_per_organisation) return PutModelCredentialOutcome::limit_reached;
    credentials.insert_or_assign({record.organisation_id, record.id}, record);
    lock.append_outbox(events);
    return PutModelCredentialOutcome::inserted;
  });
}

StoreResult<ChangeModelCredentialOutcome> MemoryModelCredentialStore::update_model_credential(
    const ModelCredentialRecord& record, Instant expected_updated_at, std::span<const OutboxEvent> events) {
  return state_.locked([&](ModelCredentialState& state, LockedStore& lock) {
    auto it = state.credentials.find({record.organisation_id, record.id});
    if (it == state.credentials.end() || it->second.updated_at != expected_updated_at)
      return ChangeModelCredentialOutcome::stale;
    it->second = record;
    lock.append_outbox(events);
    return ChangeModelCredentialOutcome::written;
  });
}

StoreResult<ChangeModelCredentialOutcome> MemoryModelCredentialStore::delete_model_credential(
    const ModelCredentialRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](ModelCredentialState& state, LockedStore& lock) {
    auto& credentials = state.credentials;
    auto it = credentials.find({record.organisation_id, record.id});
    if (it == credentials.end() || it->second.updated_at != record.updated_at)
      return ChangeModelCredentialOutcome::stale;
    credentials.erase(it);
    lock.append_outbox(events);
    return ChangeModelCredentialOutcome::written;
  });
}

StoreResult<std::optional<AiSettingsRecord>> MemoryAiSettingsStore::get_ai_settings(
    const std::string& organisation_id) {
  return state_.locked([&](ModelCredentialState& state) -> std::optional<AiSettingsRecord> {
    auto it = state.ai_settings.find(organisation_id);
    if (it == state.ai_settings.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<void> MemoryAiSettingsStore::put_ai_settings(const std::string& organisation_id,
                                                         const AiSettingsRecord& record,
                                                         std::span<const OutboxEvent> events) {
  state_.locked([&](ModelCredentialState& state, LockedStore& lock) {
    state.ai_settings.insert_or_assign(organisation_id, record);
    lock.append_outbox(events);
  });
  return {};
}

}  // namespace ruk::store::memory
