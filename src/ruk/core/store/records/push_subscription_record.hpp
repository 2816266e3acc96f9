// A person's web-push or device subscription. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class PushKind { kWebPush, kFcm, kApns };
RUK_STORE_ENUM_WORDS(PushKind, std::string_view("web_push"), std::string_view("fcm"), std::string_view("apns"));

struct PushSubscriptionRecord {
  std::string organisation_id;
  std::string user_id;
  std::string id;
  PushKind kind = PushKind::kWebPush;
  std::string endpoint;  // push service URL, or the device token
  std::optional<std::string> p256dh;
  std::optional<std::string> auth;
  std::vector<std::string> kinds;
  std::string locale;
  std::optional<std::string> user_agent;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> last_success_at;
  std::uint32_t failures = 0;
  friend bool operator==(const PushSubscriptionRecord&, const PushSubscriptionRecord&) = default;
};

}  // namespace ruk::store
