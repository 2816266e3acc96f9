#include "ruk/core/domain/login_policy.hpp"

#include <algorithm>

#include "ruk/base/json.hpp"
#include "ruk/base/log.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

namespace {

constexpr std::size_t kLongestDomain = 253;

SpaceError changed_meanwhile() {
  return SpaceError::refused(409, "login_config_changed",
                             "the sign-in policy changed while this was saved; reload it and try again");
}

SpaceError lease_lost() { return SpaceError::internal("lost the sign-in policy lease"); }

bool is_domain(std::string_view name) {
  if (name.size() > kLongestDomain || name.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
    if (label.empty()) return false;
    const bool ascii = std::all_of(label.begin(), label.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!ascii) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace

IssuerLoginPolicy issuer_login_policy(const store::LoginConfigRecord& config) {
  IssuerLoginPolicy policy;
  for (const auto& idp : config.identity_providers) policy.idp_ids.push_back(idp.issuer_idp_id);
  policy.password_enabled = config.password_enabled && !config.sso_enforced;
  policy.magic_link_enabled = config.magic_link_enabled && !config.sso_enforced;
  policy.passkey_enabled = config.passkey_enabled && !config.sso_enforced;
  policy.mfa_required = config.mfa_required;
  policy.sso_enforced = config.sso_enforced;
  return policy;
}

std::string issuer_login_policy_json(const IssuerLoginPolicy& policy) {
  std::string out = R"({"idp_ids":[)";
  for (std::size_t i = 0; i < policy.idp_ids.size(); ++i) {
    if (i > 0) out += ',';
    json::write_string(out, policy.idp_ids[i]);
  }
  const auto flag = [&](std::string_view key, bool value) {
    out += ",\"";
    out += key;
    out += value ? "\":true" : "\":false";
  };
  out += ']';
  flag("password_enabled", policy.password_enabled);
  flag("magic_link_enabled", policy.magic_link_enabled);
  flag("passkey_enabled", policy.passkey_enabled);
  flag("mfa_required", policy.mfa_required);
  flag("sso_enforced", policy.sso_enforced);
  out += '}';
  return out;
}

SpaceResult<void> with_login_config_lease(const SpaceServices& services, const std::string& organisation_id,
                                          const std::function<SpaceResult<void>(std::stop_token)>& work) {
  auto acquired = RUK_TRY(from_store(acquire_lease_with_retry(
      services.stores.lease_store, login_config_lease_name(organisation_id), kLoginConfigLeaseTtl,
      services.lease_retry)));
  if (!acquired) {
    return fail(SpaceError::refused(409, "login_config_changed",
                                    "the sign-in policy is being changed; reload it and try again"));
  }
  HeldLease lease = std::move(*acquired);
  std::stop_source work_stop;
  SpaceResult<void> outcome;
  std::optional<LeaseLost> lost;
  {
    LeaseKeeper keeper(lease, work_stop);
    outcome = work(work_stop.get_token());
    lost = keeper.failure();
  }
  if (auto released = lease.release_checked(); !released) {
    spdlog::warn("releasing the {} lease failed: {}", lease.name(), released.error().message());
  }
  if (!outcome && lost) return fail(SpaceError::internal(lost->text));
  return outcome;
}

SpaceResult<std::string> require_issuer_organisation(const SpaceServices& services,
                                                     const store::OrganisationRecord& organisation) {
  if (organisation.issuer_org_id) return *organisation.issuer_org_id;
  if (!services.capabilities().user_management) {
    return fail(SpaceError::refused(409, "issuer_org_missing",
                                    "this organisation is not linked to an organisation at the identity provider"));
  }
  identity::SignUpRequest request;
  request.organisation_name = organisation.name;
  request.organisation_id = organisation.id;
  request.organisation_slug = organisation.slug;
  auto created = services.identity->create_organisation(request);
  if (!created) return fail(SpaceError::identity(std::move(created).error()));
  // Only the link is stored: the record written is the organisation as stored now, so no change
  // made meanwhile is undone by this write.
  auto stored = RUK_TRY(require_organisation(services, organisation.id));
  stored.issuer_org_id = *created;
  stored.updated_at = services.now();
  const std::vector<std::string> changed{"issuer_org_id"};
  const auto event = organisation_updated_event(std::nullopt, organisation.id, changed);
  RUK_CHECK(from_store(services.stores.organisation_store->update_organisation(stored, std::span(&event, 1))));
  return std::move(*created);
}

SpaceResult<void> push_login_policy(const SpaceServices& services, const store::OrganisationRecord& organisation) {
  const std::string issuer_organisation = RUK_TRY(require_issuer_organisation(services, organisation));
  auto pushed = services.identity->set_login_policy(
      issuer_organisation, issuer_login_policy_json(issuer_login_policy(organisation.login_config)));
  if (!pushed) return fail(SpaceError::identity(std::move(pushed).error()));
  return {};
}

SpaceResult<void> repush_login_policy(const SpaceServices& services, const std::string& organisation_id) {
  auto organisation = RUK_TRY(require_organisation(services, organisation_id));
  return push_login_policy(services, organisation);
}

store::OutboxEvent login_config_updated_event(const store::OrganisationRecord& organisation) {
  const store::LoginConfigRecord& config = organisation.login_config;
  events::v1::LoginConfigUpdated message;
  message.set_organisation_id(organisation.id);
  for (const auto& idp : config.identity_providers) message.add_identity_provider_ids(idp.id);
  message.set_password_enabled(config.password_enabled);
  message.set_magic_link_enabled(config.magic_link_enabled);
  message.set_passkey_enabled(config.passkey_enabled);
  message.set_mfa_required(config.mfa_required);
  message.set_sso_enforced(config.sso_enforced);
  message.set_jit_provisioning(config.jit_provisioning);
  return events::build_event_envelope(
      std::nullopt, organisation.id, std::nullopt,
      events::Payload::of<events::PayloadKind::login_config_updated>(std::move(message)));
}

SpaceResult<store::OrganisationRecord> change_login_config(const SpaceServices& services, const Caller& caller,
                                                           const std::string& organisation_id,
                                                           const LoginConfigChange& change, std::stop_token stop) {
  const bool mirror = services.capabilities().org_login_policy;
  bool pushed = false;
  auto attempt_all = [&]() -> SpaceResult<store::OrganisationRecord> {
    for (int attempt = 0; attempt < kLoginConfigAttempts; ++attempt) {
      if (stop.stop_requested()) return fail(lease_lost());
      auto organisation = RUK_TRY(require_organisation(services, organisation_id));
      const store::LoginConfigRecord expected = organisation.login_config;
      organisation.login_config = RUK_TRY(change(caller, expected));
      organisation.updated_at = services.now();
      if (mirror) {
        pushed = true;
        RUK_CHECK(push_login_policy(services, organisation));
      }
      const auto event = login_config_updated_event(organisation);
      if (stop.stop_requested()) return fail(lease_lost());
      const bool swapped = RUK_TRY(from_store(services.stores.organisation_store->swap_login_config(
          organisation_id, expected, organisation.login_config, organisation.updated_at, std::span(&event, 1))));
      if (swapped) return organisation;
    }
    return fail(changed_meanwhile());
  };
  auto outcome = attempt_all();
  // The issuer may hold a policy that was never stored: give it the stored one again.
  if (!outcome && pushed) (void)repush_login_policy(services, organisation_id);
  return outcome;
}

SpaceResult<store::OrganisationRecord> update_login_config(const SpaceServices& services, const Caller& caller,
                                                           const std::string& organisation_id,
                                                           const UpdateLoginConfig& input) {
  const LoginConfigChange change = [&](const Caller& who,
                                       const store::LoginConfigRecord& current) -> SpaceResult<store::LoginConfigRecord> {
    const bool has_entra = std::any_of(current.identity_providers.begin(), current.identity_providers.end(),
                                       [](const store::IdpRecord& idp) { return idp.kind == store::IdpKind::kEntra; });
    if (has_entra && sorted(input.allowed_domains) != sorted(current.allowed_domains)) {
      RUK_CHECK(require_entra_owner(who, store::IdpKind::kEntra));
    }
    if (input.sso_enforced && current.identity_providers.empty()) {
      return fail(SpaceError::invalid("sso_enforced", "sso_needs_provider",
                                      "sso_enforced requires at least one identity provider"));
    }
    store::LoginConfigRecord next = current;
    next.password_enabled = input.password_enabled;
    next.magic_link_enabled = input.magic_link_enabled;
    next.passkey_enabled = input.passkey_enabled;
    next.mfa_required = input.mfa_required;
    next.sso_enforced = input.sso_enforced;
    next.jit_provisioning = input.jit_provisioning;
    next.session_ttl_minutes = input.session_ttl_minutes;
    next.allowed_domains = input.allowed_domains;
    return next;
  };
  std::optional<store::OrganisationRecord> stored;
  RUK_CHECK(with_login_config_lease(services, organisation_id, [&](std::stop_token stop) -> SpaceResult<void> {
    stored = RUK_TRY(change_login_config(services, caller, organisation_id, change, stop));
    return {};
  }));
  return std::move(*stored);
}

SpaceResult<store::OrganisationRecord> require_mfa(const SpaceServices& services, const Caller& caller,
                                                   const std::string& organisation_id) {
  const LoginConfigChange change = [](const Caller&,
                                      const store::LoginConfigRecord& current) -> SpaceResult<store::LoginConfigRecord> {
    store::LoginConfigRecord next = current;
    next.mfa_required = true;
    return next;
  };
  std::optional<store::OrganisationRecord> stored;
  RUK_CHECK(with_login_config_lease(services, organisation_id, [&](std::stop_token stop) -> SpaceResult<void> {
    stored = RUK_TRY(change_login_config(services, caller, organisation_id, change, stop));
    return {};
  }));
  return std::move(*stored);
}

SpaceResult<std::vector<std::string>> normalise_allowed_domains(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  for (const auto& entry : entries) {
    std::string_view trimmed = trim_unicode_whitespace(entry);
    while (!trimmed.empty() && trimmed.front() == '@') trimmed.remove_prefix(1);
    const std::string domain = unicode_lower(trimmed);
    if (domain.empty()) continue;
    if (!is_domain(domain)) {
      std::string message;
      json::write_string(message, domain);
      message += " is not a domain";
      return fail(SpaceError::invalid("allowed_domains", "not_a_domain", std::move(message),
                                      {ErrorDetail{"value", domain}}));
    }
    if (std::find(kept.begin(), kept.end(), domain) == kept.end()) kept.push_back(domain);
  }
  return kept;
}

SpaceResult<void> require_entra_owner(const Caller& caller, store::IdpKind kind) {
  if (kind != store::IdpKind::kEntra || caller.owner_level()) return {};
  return fail(SpaceError::refused(403, "forbidden",
                                  "only owners can manage a Microsoft Entra ID provider and the domains it may link"));
}

}  // namespace ruk::domain
