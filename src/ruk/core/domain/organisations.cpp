#include "ruk/core/domain/organisations.hpp"

#include "ruk/core/domain/images.hpp"
#include "ruk/core/domain/login_policy.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

SpaceResult<store::OrganisationRecord> require_organisation(const SpaceServices& services,
                                                            const std::string& organisation_id) {
  auto organisation = RUK_TRY(from_store(services.stores.organisation_store->get_organisation(organisation_id)));
  if (!organisation) return fail(SpaceError::not_found("organisation"));
  return std::move(*organisation);
}

store::OutboxEvent organisation_updated_event(std::optional<std::string_view> actor, std::string_view organisation_id,
                                              std::span<const std::string> changed_fields) {
  events::v1::OrganisationUpdated message;
  message.set_organisation_id(std::string(organisation_id));
  for (const auto& field : changed_fields) message.add_changed_fields(field);
  return events::build_event_envelope(
      actor, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::organisation_updated>(std::move(message)));
}

PublicLoginConfig public_login_config(const SpaceServices& services, const store::OrganisationRecord& organisation) {
  const identity::Capabilities caps = services.capabilities();
  const IssuerLoginPolicy policy = issuer_login_policy(organisation.login_config);
  const bool email_available = caps.session_login && caps.magic_link && services.jobs &&
                               jobs::job_kind_supported(*services.jobs, "email.send");
  PublicLoginConfig page;
  page.organisation_name = organisation.name;
  page.organisation_slug = organisation.slug;
  if (organisation.logo) {
    page.logo_url = asset_url(services.settings, AssetKind::kLogos, organisation.id, *organisation.logo);
  }
  page.brand_color = organisation.brand_color;
  page.login_mode = caps.session_login ? LoginMode::kRuk : LoginMode::kRedirect;
  page.issuer_name = services.settings.issuer_name;
  page.password = caps.session_login && policy.password_enabled;
  page.magic_link = email_available && policy.magic_link_enabled;
  page.passkey = caps.session_login && caps.passkeys && policy.passkey_enabled;
  page.sso_enforced = organisation.login_config.sso_enforced;
  if (caps.org_idps) {
    for (const auto& idp : organisation.login_config.identity_providers) {
      page.identity_providers.push_back({idp.id, idp.display_name, idp.kind});
    }
  }
  return page;
}

}  // namespace ruk::domain
