#include "ruk/core/vault/data_key_cache.hpp"

#include <chrono>

namespace ruk::vault {

DataKeyCache::DataKeyCache()
    : DataKeyCache([] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }) {}

DataKeyCache::DataKeyCache(MonotonicSeconds clock) : clock_(std::move(clock)) {}

std::optional<CachedDataKey> DataKeyCache::get(std::string_view organisation_id) const {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(std::string(organisation_id));
  if (it == entries_.end() || now - it->second.loaded_at >= kTtlSeconds) return std::nullopt;
  return it->second.value;
}

void DataKeyCache::put(std::string organisation_id, CachedDataKey entry) {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::move(organisation_id), Entry{now, std::move(entry)});
}

void DataKeyCache::remove(std::string_view organisation_id) {
  std::lock_guard lock(mutex_);
  entries_.erase(std::string(organisation_id));
}

}  // namespace ruk::vault
