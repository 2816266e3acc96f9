// A complete sign-in context for tests: manual clocks, the in-memory stores, a fake issuer on
// 127.0.0.1 with its issuer client, a fresh sealing key, and one organisation with one person.
#pragma once

#include <memory>

#include "fake_issuer.hpp"
#include "ruk/base/manual_clock.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "scripted_provider.hpp"
#include "test_signer.hpp"
#include "test_stores.hpp"

namespace ruk::identity::testing {

class IdentityTestEnv {
 public:
  enum class Provider { kLocal, kScripted };
  // With a scripted provider the mode is "zitadel", the person "subject-1" has the password
  // "correct horse", and the fake issuer plays the authorisation code flow.
  explicit IdentityTestEnv(Provider provider = Provider::kLocal);

  IdentityContext& ctx() { return ctx_; }
  ManualClock& clock() { return *clock_; }
  ManualClock& monotonic() { return *monotonic_; }
  FakeIssuer& issuer() { return issuer_; }
  TestStores& stores() { return stores_; }
  const TestSigner& signer() const;

  std::shared_ptr<ScriptedProvider> provider;  // null for the Local organisation's provider
  store::OrganisationRecord organisation;
  store::UserRecord user;

  // Stores changes to the sample records.
  void save_organisation() { stores_.organisations->put(organisation); }
  void save_user() { stores_.users->put(user); }

  // The plaintext of a sealed e-mail request, opened with the mail worker's key; none when it
  // does not open.
  std::optional<std::string> open_email_request(const std::string& id, const std::string& sealed) const;

  // An ID token of the fake issuer for the client, with the given extra claims.
  std::string id_token(const boost::json::object& extra = {}) const;
  // Makes the fake issuer's token endpoint answer this JSON body with status 200.
  void answer_tokens(const boost::json::object& body, int status = 200);

 private:
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<ManualClock> monotonic_;
  FakeIssuer issuer_;
  TestStores stores_;
  IdentityContext ctx_;
};

// What a failure of the identity work is, for assertions.
[[nodiscard]] inline std::optional<IdentityError::Kind> provider_error_kind(const AuthError& error) {
  if (const auto* e = std::get_if<IdentityError>(&error)) return e->kind;
  return std::nullopt;
}
[[nodiscard]] inline std::optional<store::StoreError> store_error_of(const AuthError& error) {
  if (const auto* e = std::get_if<store::StoreError>(&error)) return *e;
  return std::nullopt;
}

}  // namespace ruk::identity::testing
