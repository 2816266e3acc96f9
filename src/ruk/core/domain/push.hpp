// Push registrations: the devices that get a person's notifications while the app is closed. Checks
// a registration (kinds, channel, endpoint, keys), seals its endpoint and secret, and stores it
// within the per-person device limit. Nothing here sends a push. Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/net/resolve.hpp"
#include "ruk/core/store/push_subscription_store.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"

namespace ruk::domain {

inline constexpr std::size_t kMaxPushSubscriptions = 10;

// Which channels this server accepts registrations for. A channel is on when Web Push has a public
// key, or FCM / APNs is switched on.
struct PushSettings {
  std::optional<std::string> web_push_public_key;  // VAPID, base64url
  bool fcm = false;
  bool apns = false;
};

struct PushRefusal {
  enum class Kind { kInvalid, kTooManySubscriptions, kNotFound, kInternal };
  Kind kind = Kind::kInvalid;
  std::string message;
  friend bool operator==(const PushRefusal&, const PushRefusal&) = default;
};
using PushError = std::variant<PushRefusal, store::StoreError>;

struct PushServices {
  std::shared_ptr<store::PushSubscriptionStore> store;
  std::shared_ptr<const vault::AesGcmKey> sealing_key;
  std::shared_ptr<const Clock> clock;
  PushSettings settings;
  net::HostResolver resolver = net::system_resolver();
  std::chrono::milliseconds resolve_limit = std::chrono::seconds(5);
};

// What a device sends to register; `kinds` as sent, checked by the registration.
struct PushRegistration {
  store::PushKind kind = store::PushKind::kWebPush;
  std::string endpoint;
  std::optional<std::string> p256dh;
  std::optional<std::string> auth;
  std::vector<std::string> kinds;
  std::optional<std::string> locale;
  std::optional<std::string> user_agent;  // the request's user-agent header, raw
};

// Trailing "=" dropped, then strict URL-safe base64 of exactly `length` bytes.
[[nodiscard]] bool is_base64url_key_of_length(std::string_view text, std::size_t length);
// FCM tokens: ASCII letters, digits, "-", ".", ":", "_"; APNs tokens: hexadecimal digits.
[[nodiscard]] Result<void, PushRefusal> check_device_token(store::PushKind kind, std::string_view token);
// The first 32 characters of the SHA-256 hex of the (trimmed) endpoint.
[[nodiscard]] std::string push_subscription_id(std::string_view endpoint);

// Registers the device, or updates the person's subscription of the same endpoint. Answers the
// record as stored (endpoint and auth sealed). A refusal writes nothing.
[[nodiscard]] Result<store::PushSubscriptionRecord, PushError> register_push_subscription(
    const PushServices& services, const std::string& organisation_id, const std::string& user_id,
    const PushRegistration& registration);

[[nodiscard]] Result<std::vector<store::PushSubscriptionRecord>, PushError> list_push_subscriptions(
    const PushServices& services, const std::string& organisation_id, const std::string& user_id);

// kNotFound "push subscription not found" when the person has no such subscription.
[[nodiscard]] Result<void, PushError> delete_push_subscription(const PushServices& services,
                                                               const std::string& organisation_id,
                                                               const std::string& user_id,
                                                               const std::string& subscription_id);

}  // namespace ruk::domain
