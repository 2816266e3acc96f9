#include "ruk/core/vault/vault.hpp"

#include <charconv>
#include <cstdlib>

#include "ruk/base/time.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::vault {
namespace {

VaultError error(std::string message) { return VaultError{std::move(message), std::nullopt}; }

VaultError store_failure(store::StoreError e) {
  std::string message = e.message();
  return VaultError{std::move(message), std::move(e)};
}

// A signed 32-bit decimal with an optional sign; digits only otherwise.
std::optional<std::int32_t> parse_version(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Vault::Vault(std::shared_ptr<const KeyWrapper> wrapper, std::shared_ptr<DataKeyCache> cache)
    : wrapper_(std::move(wrapper)), cache_(std::move(cache)) {}

Result<CachedDataKey, VaultError> Vault::organisation_data_key(DataKeyStore& store,
                                                               std::string_view organisation_id,
                                                               bool create) const {
  if (auto hit = cache_->get(organisation_id)) return *hit;
  const std::string org(organisation_id);

  auto stored = store.get_data_key(org);
  if (!stored) return fail(store_failure(std::move(stored).error()));
  std::optional<DataKeyRecord> record = std::move(*stored);

  if (!record) {
    if (!create) return fail(error("the organisation has no data key"));
    GeneratedDataKey generated = RUK_TRY(wrapper_->generate_data_key(org));
    DataKeyRecord fresh;
    fresh.organisation_id = org;
    fresh.wrapped_by = std::string(wrapper_->name());
    fresh.wrapped_key = generated.wrapped;
    fresh.created_at = ruk::now();
    fresh.version = 1;
    fresh.state = DataKeyState::active;
    auto written = store.put_data_key(fresh);
    if (!written) return fail(store_failure(std::move(written).error()));
    if (written->wrapped_key == fresh.wrapped_key) {
      auto key = AesGcmKey::from_bytes(generated.key);
      if (!key) return fail(error("a data key must be 32 bytes"));
      CachedDataKey entry{written->version, std::make_shared<const AesGcmKey>(std::move(*key))};
      cache_->put(org, entry);
      return entry;
    }
    // Another caller stored the organisation's first key before us: adopt theirs.
    record = std::move(*written);
  }

  if (record->state != DataKeyState::active) {
    cache_->remove(org);
    return fail(error("the organisation's data key is " + std::string(data_key_state_name(record->state))));
  }
  if (record->wrapped_by != wrapper_->name()) {
    return fail(error("the organisation's data key is wrapped by " + record->wrapped_by + ", not " +
                      std::string(wrapper_->name())));
  }
  std::string raw = RUK_TRY(wrapper_->unwrap_data_key(org, record->wrapped_key));
  auto key = AesGcmKey::from_bytes(raw);
  if (!key) return fail(error("a data key must be 32 bytes"));
  CachedDataKey entry{record->version, std::make_shared<const AesGcmKey>(std::move(*key))};
  cache_->put(org, entry);
  return entry;
}

Result<std::string, VaultError> Vault::seal_for_organisation(DataKeyStore& store,
                                                             std::string_view organisation_id,
                                                             std::string_view associated_data,
                                                             std::string_view plaintext) const {
  CachedDataKey key = RUK_TRY(organisation_data_key(store, organisation_id, true));
  std::string box = RUK_TRY(seal_secret(*key.key, plaintext, associated_data));
  std::string out = "v2:";
  out.append(organisation_id).append(":").append(std::to_string(key.version)).append(":").append(box);
  return out;
}

Result<std::string, VaultError> Vault::open_for_organisation(DataKeyStore& store,
                                                             std::string_view organisation_id,
                                                             std::string_view associated_data,
                                                             std::string_view sealed) const {
  // Split at the first three colons; the box is the rest.
  std::string_view pieces[4];
  std::string_view rest = sealed;
  for (int i = 0; i < 3; ++i) {
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return fail(error("not a v2 sealed value"));
    pieces[i] = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  pieces[3] = rest;
  if (pieces[0] != "v2") return fail(error("not a v2 sealed value"));
  if (pieces[1] != organisation_id) {
    return fail(error("the value is sealed under another organisation's key"));
  }
  CachedDataKey key = RUK_TRY(organisation_data_key(store, organisation_id, false));
  const std::optional<std::int32_t> version = parse_version(pieces[2]);
  if (!version || *version != key.version) {
    return fail(error("the value is sealed under another key version"));
  }
  return open_sealed_value(*key.key, pieces[3], associated_data);
}

Vault new_vault(const MasterKey& master, std::shared_ptr<DataKeyCache> cache) {
  auto key = AesGcmKey::from_bytes(
      std::string_view(reinterpret_cast<const char*>(master.data()), master.size()));
  // A 32-byte key is always accepted; only a broken OpenSSL could refuse it.
  if (!key) std::abort();
  return Vault(std::make_shared<const LocalKeyWrapper>(std::move(*key)), std::move(cache));
}

Result<SystemKeys, std::string> build_system_keys(const std::optional<MasterKey>& master,
                                                  const EnvLookup& env) {
  MasterKey key{};
  if (master) {
    if (env("DATA_KEY_KMS_KEY_ID").has_value()) {
      return fail(std::string("DATA_KEY_KMS_KEY_ID is set, but this build has no KMS support"));
    }
    key = *master;
  } else {
    key = ruk::random_bytes_32();
  }
  auto cipher = AesGcmKey::from_bytes(
      std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  if (!cipher) return fail(std::string("the master key could not be set up"));
  SystemKeys keys;
  keys.system_cipher = std::make_shared<const AesGcmKey>(std::move(*cipher));
  keys.vault = std::make_shared<const Vault>(new_vault(key));
  auto mail_worker = derive_mail_worker_keys(key);
  if (!mail_worker) return fail(mail_worker.error().message);
  keys.mail_worker = std::make_shared<const MailWorkerKeys>(std::move(*mail_worker));
  return keys;
}

}  // namespace ruk::vault
