// Unwrapped organisation data keys, kept ready for 300 seconds after each load so that a hit
// costs no store read, no unwrap and no key set-up. Safe from any thread: the lock guards one
// lookup, insertion or removal and is never held across a store call or an unwrap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ruk/core/vault/aes_gcm_key.hpp"

namespace ruk::vault {

struct CachedDataKey {
  std::int32_t version = 0;
  std::shared_ptr<const AesGcmKey> key;
};

class DataKeyCache {
 public:
  // Whole seconds on a monotonic clock; injectable so tests can move time.
  using MonotonicSeconds = std::function<std::int64_t()>;
  static constexpr std::int64_t kTtlSeconds = 300;

  DataKeyCache();
  explicit DataKeyCache(MonotonicSeconds clock);

  // The entry of the organisation while it is younger than the time to live.
  [[nodiscard]] std::optional<CachedDataKey> get(std::string_view organisation_id) const;
  void put(std::string organisation_id, CachedDataKey entry);
  void remove(std::string_view organisation_id);

 private:
  struct Entry {
    std::int64_t loaded_at = 0;
    CachedDataKey value;
  };
  MonotonicSeconds clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ruk::vault
