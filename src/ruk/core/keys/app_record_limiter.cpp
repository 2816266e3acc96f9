#include "ruk/core/keys/app_record_limiter.hpp"

#include <algorithm>
#include <iterator>

namespace ruk::keys {

bool TokenBuckets::take(std::string_view instance_id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto refill = [&](Bucket& b) {
    const double elapsed = std::chrono::duration<double>(now - b.last_refill).count();
    if (elapsed > 0) {
      b.tokens = std::min(rate_, b.tokens + elapsed * rate_);
      b.last_refill = now;
    }
  };
  if (buckets_.size() > prune_threshold_) {
    // Buckets that would be full again carry no information: a new bucket starts full.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      refill(it->second);
      it = it->second.tokens >= rate_ ? buckets_.erase(it) : std::next(it);
    }
    prune_threshold_ = std::max<std::size_t>(10'000, 2 * buckets_.size());
  }
  auto [it, inserted] = buckets_.try_emplace(std::string(instance_id), Bucket{rate_, now});
  Bucket& bucket = it->second;
  if (!inserted) refill(bucket);
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

std::size_t TokenBuckets::size() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace ruk::keys
