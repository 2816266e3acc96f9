// A person's web-push or device subscription. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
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
RUK_DESCRIBE_RECORD(PushSubscriptionRecord, organisation_id, user_id, id, kind, endpoint, p256dh, auth, kinds, locale,
                    user_agent, created_at, updated_at, last_success_at, failures);
constexpr auto json_field_forms(const PushSubscriptionRecord*) {
  return std::tuple{json::field(&PushSubscriptionRecord::p256dh, json::Presence::kOmitNone),
                    json::field(&PushSubscriptionRecord::auth, json::Presence::kOmitNone),
                    json::field(&PushSubscriptionRecord::user_agent, json::Presence::kOmitNone),
                    json::field(&PushSubscriptionRecord::last_success_at, json::Presence::kOmitNone),
                    json::field(&PushSubscriptionRecord::failures, json::Presence::kDefaultOrNull)};
}

}  // namespace ruk::store
