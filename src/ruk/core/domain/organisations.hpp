// Organisations as the operations of this area load them, the events of their changes, and the
// public sign-in page an organisation shows before anybody signs in (its name, logo and colour,
// the methods it offers and its identity providers; never a secret). Safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::domain {

// The organisation as stored, or 404 "organisation not found"; one store read, no cache.
[[nodiscard]] SpaceResult<store::OrganisationRecord> require_organisation(const SpaceServices& services,
                                                                          const std::string& organisation_id);

// "organisation.updated" naming the changed fields, in order.
[[nodiscard]] store::OutboxEvent organisation_updated_event(std::optional<std::string_view> actor,
                                                            std::string_view organisation_id,
                                                            std::span<const std::string> changed_fields);

enum class LoginMode : std::uint8_t { kRuk, kRedirect };

struct PublicIdentityProvider {
  std::string id;
  std::string display_name;
  store::IdpKind kind = store::IdpKind::kOidc;
  friend bool operator==(const PublicIdentityProvider&, const PublicIdentityProvider&) = default;
};

// Fields in the order the API writes them.
struct PublicLoginConfig {
  std::string organisation_name;
  std::string organisation_slug;
  std::optional<std::string> logo_url;
  std::optional<std::string> brand_color;
  LoginMode login_mode = LoginMode::kRedirect;
  std::string issuer_name;
  bool password = false;
  bool magic_link = false;
  bool passkey = false;
  bool sso_enforced = false;
  std::vector<PublicIdentityProvider> identity_providers;
  friend bool operator==(const PublicLoginConfig&, const PublicLoginConfig&) = default;
};

// What the organisation's sign-in page offers: the policy's methods as far as the identity
// provider supports them (magic links only while e-mail can be sent), none while SSO is enforced;
// its providers only where the issuer offers organisation providers. Cannot fail: anything that
// cannot be asked counts as not available.
[[nodiscard]] PublicLoginConfig public_login_config(const SpaceServices& services,
                                                    const store::OrganisationRecord& organisation);

}  // namespace ruk::domain
