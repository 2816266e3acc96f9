#include "ruk/core/domain/organisation_admin.hpp"

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

SpaceError slug_taken() {
  return SpaceError::refused(409, "slug_taken", "an organisation with this slug already exists");
}

store::OutboxEvent organisation_created_event(std::string_view actor, const store::OrganisationRecord& organisation) {
  events::v1::OrganisationCreated message;
  message.set_organisation_id(organisation.id);
  message.set_slug(organisation.slug);
  message.set_name(organisation.name);
  return events::build_event_envelope(
      actor, organisation.id, std::nullopt,
      events::Payload::of<events::PayloadKind::organisation_created>(std::move(message)));
}

SpaceResult<OrganisationPage> list_organisations(const SpaceServices& services, const Caller& caller,
                                                 const PageReader& read_page) {
  const store::PageRequest page = RUK_TRY(read_page());
  OrganisationPage out;
  if (caller.platform_admin()) {
    auto listed = RUK_TRY(from_store(services.stores.organisation_store->list_organisations(page)));
    out.items = std::move(listed.items);
    out.next_key = std::move(listed.next_cursor);
    return out;
  }
  out.items.push_back(RUK_TRY(require_organisation(services, caller.organisation_id())));
  return out;
}

SpaceResult<store::OrganisationRecord> get_organisation(const SpaceServices& services, const Caller& caller,
                                                        const std::string& organisation_id) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  return require_organisation(services, organisation_id);
}

SpaceResult<std::string> check_new_organisation_slug(std::string_view text) {
  std::string slug = unicode_lower(trim_unicode_whitespace(text));
  const bool shaped = slug.size() >= 3 && slug.size() <= 40 && slug.front() != '-' && slug.back() != '-' &&
                      std::all_of(slug.begin(), slug.end(), [](char c) {
                        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                      });
  if (!shaped) {
    return fail(SpaceError::invalid("slug", "invalid_slug",
                                    "slug must be 3-40 lowercase letters, digits or '-', not starting or ending with '-'"));
  }
  return slug;
}

SpaceResult<store::OrganisationRecord> create_organisation(const SpaceServices& services, const Caller& caller,
                                                           identity::AuthMode mode, const NewOrganisation& request) {
  if (!caller.platform_admin()) {
    return fail(SpaceError::refused(403, "forbidden", "only platform admins can create organisations"));
  }
  const std::string name = RUK_TRY(validate_text_field("name", request.name, kOrganisationNameMax));
  const std::string slug = RUK_TRY(check_new_organisation_slug(request.slug));
  if (RUK_TRY(from_store(services.stores.organisation_store->get_organisation_by_slug(slug)))) {
    return fail(slug_taken());
  }
  store::OrganisationRecord organisation;
  organisation.id = new_uuid_v7_string();
  organisation.slug = slug;
  organisation.name = name;
  organisation.created_at = services.now();
  organisation.updated_at = organisation.created_at;

  if (mode == identity::AuthMode::kZitadel) {
    if (!services.identity) return fail(SpaceError::identity(identity::IdentityError::unsupported("self-serve sign-up")));
    identity::SignUpRequest sign_up;
    sign_up.organisation_name = name;
    sign_up.organisation_id = organisation.id;
    sign_up.organisation_slug = slug;
    auto created = services.identity->sign_up(sign_up);
    if (!created) return fail(SpaceError::identity(created.error()));
    organisation.issuer_org_id = std::move(created->issuer_org_id);
  } else if (request.issuer_org_id) {
    organisation.issuer_org_id = RUK_TRY(validate_text_field("issuer_org_id", *request.issuer_org_id,
                                                             kIssuerOrganisationIdMax));
  }

  const auto event = organisation_created_event(caller.user_id(), organisation);
  auto stored = from_store(services.stores.organisation_store->create_organisation(organisation, std::span(&event, 1)));
  if (!stored) {
    const auto* store_error = stored.error().as<store::StoreError>();
    if (store_error != nullptr && store_error->is_conflict(store::StoreConflict::kTaken)) return fail(slug_taken());
    return fail(stored.error());
  }
  return organisation;
}

SpaceResult<store::OrganisationRecord> update_organisation(const SpaceServices& services, const Caller& caller,
                                                           const std::string& organisation_id,
                                                           const OrganisationChange& change) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  store::OrganisationRecord organisation = RUK_TRY(require_organisation(services, organisation_id));

  store::OrganisationProfileChange profile;
  std::vector<std::string> changed;
  if (change.name) {
    profile.name = RUK_TRY(validate_text_field("name", *change.name, kOrganisationNameMax));
    changed.emplace_back("name");
  }
  if (change.brand_color) {
    profile.brand_color = RUK_TRY(check_brand_color(*change.brand_color));
    changed.emplace_back("brand_color");
  }
  if (change.default_locale) {
    profile.default_locale = change.default_locale;
    changed.emplace_back("default_locale");
  }
  if (change.members_create_workspaces) {
    profile.members_create_workspaces = change.members_create_workspaces;
    changed.emplace_back("members_create_workspaces");
  }
  if (!changed.empty()) {
    profile.updated_at = services.now();
    const auto event = organisation_updated_event(caller.user_id(), organisation_id, changed);
    organisation = RUK_TRY(from_store(
        services.stores.organisation_store->change_organisation_profile(organisation_id, profile, std::span(&event, 1))));
  }
  if (change.app_approval) {
    const Instant at = services.now();
    const std::string field = "app_approval";
    const auto event = organisation_updated_event(caller.user_id(), organisation_id, std::span(&field, 1));
    RUK_CHECK(from_store(
        services.stores.organisation_store->set_app_approval(organisation_id, *change.app_approval, at, std::span(&event, 1))));
    organisation.app_approval = *change.app_approval;
    organisation.updated_at = at;
  }
  return organisation;
}

}  // namespace ruk::domain
