#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

Instant expiry_after(Instant now, Ttl ttl) {
  if (ttl.count() < 0) return now;
  return now.plus(ttl);
}

}  // namespace ruk::store
