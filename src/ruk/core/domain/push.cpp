#include "ruk/core/domain/push.hpp"

#include <algorithm>
#include <set>

#include <boost/url/parse.hpp>

#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::domain {
namespace {

constexpr std::size_t kMaxKindsPerRequest = 32;
constexpr std::size_t kMaxEndpointLength = 2048;
constexpr std::size_t kMaxUserAgentLength = 200;

PushRefusal invalid(std::string message) { return {PushRefusal::Kind::kInvalid, std::move(message)}; }

bool channel_on(const PushSettings& settings, store::PushKind kind) {
  switch (kind) {
    case store::PushKind::kWebPush: return settings.web_push_public_key.has_value();
    case store::PushKind::kFcm: return settings.fcm;
    case store::PushKind::kApns: return settings.apns;
  }
  return false;
}

// The kinds as a sorted set of wire names; the first unknown name is refused as sent.
Result<std::vector<std::string>, PushRefusal> checked_kinds(const std::vector<std::string>& kinds) {
  if (kinds.size() > kMaxKindsPerRequest) return fail(invalid("too many notification kinds"));
  std::set<std::string> names;
  for (const std::string& name : kinds) {
    if (!store::enum_from_text<store::NotificationKind>(name)) return fail(invalid(name + " is not a notification kind"));
    names.insert(name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

Result<void, PushRefusal> check_web_push_endpoint(const PushServices& services, const std::string& endpoint) {
  auto url = boost::urls::parse_absolute_uri(endpoint);
  if (!url) return fail(invalid("endpoint must be a URL"));
  if (url->scheme() != "https" || url->has_password() || !url->encoded_user().empty()) {
    return fail(invalid("a web push endpoint must be an https URL without credentials"));
  }
  if (!url->has_authority() || url->encoded_host().empty()) return fail(invalid("endpoint needs a host"));
  const std::uint16_t port = url->has_port() ? url->port_number() : 443;
  auto resolved =
      net::resolve_public_addresses(std::string(url->encoded_host()), port, services.resolver, services.resolve_limit);
  if (!resolved) {
    switch (resolved.error().kind) {
      case net::ResolveFailure::Kind::kLookupFailed: return fail(invalid("endpoint's host does not resolve"));
      case net::ResolveFailure::Kind::kTimedOut: return fail(invalid("endpoint's host did not resolve in time"));
      case net::ResolveFailure::Kind::kRefused:
        return fail(invalid("endpoint must not point at a private or local address"));
    }
  }
  return {};
}

Result<void, PushRefusal> check_web_push_keys(const PushRegistration& registration) {
  if (!registration.p256dh || !registration.auth) return fail(invalid("web_push needs p256dh and auth"));
  if (!is_base64url_key_of_length(*registration.p256dh, 65) || !is_base64url_key_of_length(*registration.auth, 16)) {
    return fail(invalid("p256dh and auth must be the subscription's base64url keys"));
  }
  return {};
}

// Kept only when it is visible ASCII or tabs, and not empty.
std::optional<std::string> kept_user_agent(const std::optional<std::string>& header) {
  if (!header || header->empty()) return std::nullopt;
  for (unsigned char c : *header) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  return header->substr(0, kMaxUserAgentLength);
}

Result<std::string, PushRefusal> sealed(const PushServices& services, std::string_view value, std::string_view id) {
  if (!services.sealing_key) return fail(PushRefusal{PushRefusal::Kind::kInternal, "an internal error occurred"});
  auto box = vault::seal_secret(*services.sealing_key, value, id);
  if (!box) return fail(PushRefusal{PushRefusal::Kind::kInternal, "an internal error occurred"});
  return std::move(*box);
}

}  // namespace

bool is_base64url_key_of_length(std::string_view text, std::size_t length) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  auto bytes = base64url_decode(text);
  return bytes && bytes->size() == length;
}

Result<void, PushRefusal> check_device_token(store::PushKind kind, std::string_view token) {
  const auto allowed = [kind](unsigned char c) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (kind == store::PushKind::kApns) return hex;
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alnum || c == '-' || c == '.' || c == ':' || c == '_';
  };
  if (std::all_of(token.begin(), token.end(), allowed)) return {};
  return fail(invalid("not an " + std::string(store::to_text(kind)) + " device token"));
}

std::string push_subscription_id(std::string_view endpoint) { return sha256_hex(endpoint).substr(0, 32); }

Result<store::PushSubscriptionRecord, PushError> register_push_subscription(const PushServices& services,
                                                                           const std::string& organisation_id,
                                                                           const std::string& user_id,
                                                                           const PushRegistration& registration) {
  auto kinds = checked_kinds(registration.kinds);
  if (!kinds) return fail(kinds.error());
  if (!channel_on(services.settings, registration.kind)) {
    return fail(invalid("this server does not send " + std::string(store::to_text(registration.kind)) + " push"));
  }
  const std::string endpoint(trim_unicode_whitespace(registration.endpoint));
  const std::size_t length = count_code_points(endpoint);
  if (length < 1 || length > kMaxEndpointLength) return fail(invalid("endpoint must be 1 to 2048 characters"));

  store::PushSubscriptionRecord record;
  if (registration.kind == store::PushKind::kWebPush) {
    if (auto checked = check_web_push_endpoint(services, endpoint); !checked) return fail(checked.error());
    if (auto checked = check_web_push_keys(registration); !checked) return fail(checked.error());
    record.p256dh = registration.p256dh;
    record.auth = registration.auth;
  } else if (auto checked = check_device_token(registration.kind, endpoint); !checked) {
    return fail(checked.error());
  }

  const Instant now = services.clock->now();
  record.organisation_id = organisation_id;
  record.user_id = user_id;
  record.id = push_subscription_id(endpoint);
  record.kind = registration.kind;
  record.kinds = std::move(*kinds);
  record.locale = std::string(store::to_text(normalize_locale(registration.locale)));
  record.user_agent = kept_user_agent(registration.user_agent);
  record.created_at = now;
  record.updated_at = now;
  record.failures = 0;

  // Endpoints and secrets are stored sealed under the subscription's id; the id comes from the
  // plain endpoint, so a device registering again finds its record.
  auto sealed_endpoint = sealed(services, endpoint, record.id);
  if (!sealed_endpoint) return fail(sealed_endpoint.error());
  record.endpoint = std::move(*sealed_endpoint);
  if (record.auth) {
    auto sealed_auth = sealed(services, *record.auth, record.id);
    if (!sealed_auth) return fail(sealed_auth.error());
    record.auth = std::move(*sealed_auth);
  }

  // The device limit is counted in the store's transaction of the write, so registrations racing
  // each other never pass it.
  auto stored = services.store->put_push_subscription_within_limit(record, kMaxPushSubscriptions);
  if (!stored) return fail(stored.error());
  if (!*stored) {
    return fail(PushRefusal{PushRefusal::Kind::kTooManySubscriptions,
                            "at most " + std::to_string(kMaxPushSubscriptions) +
                                " devices can receive push; remove one first"});
  }
  return std::move(**stored);
}

Result<std::vector<store::PushSubscriptionRecord>, PushError> list_push_subscriptions(const PushServices& services,
                                                                                     const std::string& organisation_id,
                                                                                     const std::string& user_id) {
  auto records = services.store->list_push_subscriptions(organisation_id, user_id);
  if (!records) return fail(records.error());
  return std::move(*records);
}

Result<void, PushError> delete_push_subscription(const PushServices& services, const std::string& organisation_id,
                                                 const std::string& user_id, const std::string& subscription_id) {
  auto removed = services.store->delete_push_subscription(organisation_id, user_id, subscription_id);
  if (!removed) return fail(removed.error());
  if (!*removed) return fail(PushRefusal{PushRefusal::Kind::kNotFound, "push subscription not found"});
  return {};
}

}  // namespace ruk::domain
