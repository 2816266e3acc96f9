// Web-push subscriptions in the memory store's state. Guarded by the store's lock.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "ruk/core/store/records/push_subscription_record.hpp"

namespace ruk::store::memory {

struct PushState {
  // (organisation, user, subscription)
  std::map<std::tuple<std::string, std::string, std::string>, PushSubscriptionRecord> subscriptions;
};

}  // namespace ruk::store::memory
