// An organisation's sign-in policy and how it changes: every writer (methods and rules, required
// second factor, identity providers) runs under the organisation's "login_config:" lease and stores
// the new policy by compare-and-swap in up to five attempts, mirroring it to the issuer when the
// issuer keeps policies (and mirroring the stored one back when the change fails), with one
// "login_config.updated" event in the same store write. Safe from any thread; the lease keeper is
// the only extra thread, and no lock is held across a store or issuer call.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::domain {

inline constexpr int kLoginConfigAttempts = 5;

// What the issuer keeps of a policy: the providers' issuer ids in order; password, magic link and
// passkey each on only when enabled and SSO is not enforced; the second factor; SSO enforcement.
struct IssuerLoginPolicy {
  std::vector<std::string> idp_ids;
  bool password_enabled = false;
  bool magic_link_enabled = false;
  bool passkey_enabled = false;
  bool mfa_required = false;
  bool sso_enforced = false;
  friend bool operator==(const IssuerLoginPolicy&, const IssuerLoginPolicy&) = default;
};

[[nodiscard]] IssuerLoginPolicy issuer_login_policy(const store::LoginConfigRecord& config);
// The policy as the issuer's JSON: {"idp_ids":[...],"password_enabled":...,"sso_enforced":...}.
[[nodiscard]] std::string issuer_login_policy_json(const IssuerLoginPolicy& policy);

// Runs `work` while holding the lease "login_config:" + organisation id (60 s, renewed every
// 20 s). 409 "login_config_changed" when it stays held elsewhere through every attempt. The work's
// stop token fires when the lease is lost; a work that then fails is answered 500 "internal". A
// release that fails after the work is logged and does not change the answer: what the work
// stored is stored.
[[nodiscard]] SpaceResult<void> with_login_config_lease(const SpaceServices& services,
                                                        const std::string& organisation_id,
                                                        const std::function<SpaceResult<void>(std::stop_token)>& work);

// The new policy from the caller and the current one, or the refusal.
using LoginConfigChange =
    std::function<SpaceResult<store::LoginConfigRecord>(const Caller&, const store::LoginConfigRecord&)>;

// The compare-and-swap procedure; run it inside with_login_config_lease. Answers the organisation
// as stored after the change.
[[nodiscard]] SpaceResult<store::OrganisationRecord> change_login_config(const SpaceServices& services,
                                                                         const Caller& caller,
                                                                         const std::string& organisation_id,
                                                                         const LoginConfigChange& change,
                                                                         std::stop_token stop = {});

// The request of updateLoginConfig, already checked by its endpoint (session lifetime between 5
// and 43,200 minutes; domains through normalise_allowed_domains).
struct UpdateLoginConfig {
  bool password_enabled = true;
  bool magic_link_enabled = true;
  bool passkey_enabled = true;
  bool mfa_required = false;
  bool sso_enforced = false;
  bool jit_provisioning = false;
  std::uint32_t session_ttl_minutes = 720;
  std::vector<std::string> allowed_domains = {};
};

// Replaces the methods and rules, keeping the identity providers, under the lease. Changing the
// allowed domains while an Entra ID provider exists needs an owner; SSO enforcement needs a provider.
[[nodiscard]] SpaceResult<store::OrganisationRecord> update_login_config(const SpaceServices& services,
                                                                         const Caller& caller,
                                                                         const std::string& organisation_id,
                                                                         const UpdateLoginConfig& input);

// Turns the second factor on (writing the policy again when it already is), under the lease.
[[nodiscard]] SpaceResult<store::OrganisationRecord> require_mfa(const SpaceServices& services, const Caller& caller,
                                                                 const std::string& organisation_id);

// Mirrors the organisation's policy to the issuer (creating the organisation there first when the
// issuer manages users); 409 "issuer_org_missing" when it can't be linked.
[[nodiscard]] SpaceResult<void> push_login_policy(const SpaceServices& services,
                                                  const store::OrganisationRecord& organisation);
[[nodiscard]] SpaceResult<void> repush_login_policy(const SpaceServices& services, const std::string& organisation_id);

// The organisation's id at the issuer: the stored one, else (with user management) one created
// there and stored with "organisation.updated" naming "issuer_org_id", else 409 "issuer_org_missing".
[[nodiscard]] SpaceResult<std::string> require_issuer_organisation(const SpaceServices& services,
                                                                   const store::OrganisationRecord& organisation);

[[nodiscard]] store::OutboxEvent login_config_updated_event(const store::OrganisationRecord& organisation);

// Each entry trimmed, leading "@" removed, lower-cased; empty entries and repeats dropped, order
// kept. A name over 253 bytes, without a dot, with an empty label or with a label character other
// than an ASCII letter, digit or "-" is refused: field "allowed_domains", reason "not_a_domain",
// "\"<entry>\" is not a domain", details `value`.
[[nodiscard]] SpaceResult<std::vector<std::string>> normalise_allowed_domains(const std::vector<std::string>& entries);

// Passes for another kind, an owner, or a platform administrator in person; otherwise 403
// "forbidden" "only owners can manage a Microsoft Entra ID provider and the domains it may link".
[[nodiscard]] SpaceResult<void> require_entra_owner(const Caller& caller, store::IdpKind kind);

}  // namespace ruk::domain
