#include "identity_test_env.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/curl_http_fetcher.hpp"
#include "ruk/core/identity/local_identity_provider.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/derived_keys.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::identity::testing {

const TestSigner& IdentityTestEnv::signer() const {
  static const TestSigner signer("ES256", "test-key");
  return signer;
}

IdentityTestEnv::IdentityTestEnv(Provider kind)
    : clock_(std::make_shared<ManualClock>()),
      monotonic_(std::make_shared<ManualClock>(Instant::from_unix_seconds(10'000))),
      stores_(clock_) {
  issuer_.set_keys({signer().jwk()});
  ctx_.settings.issuer = issuer_.issuer();
  ctx_.settings.public_address = "https://ruk.example";
  ctx_.stores = stores_.bundle;
  if (kind == Provider::kScripted) {
    provider = std::make_shared<ScriptedProvider>();
    provider->issuer = &issuer_;
    provider->people["subject-1"] = ScriptedPerson{.password = "correct horse"};
    ctx_.provider = provider;
    ctx_.settings.mode = AuthMode::kZitadel;
    issuer_.enable_code_flow(&signer(), "ruk-web", [clock = clock_] { return clock->now().unix_seconds(); });
  } else {
    ctx_.provider = std::make_shared<LocalIdentityProvider>();
  }
  ctx_.oidc = std::make_shared<OidcClient>(
      OidcClientConfig{.issuer = issuer_.issuer(),
                       .client_id = "ruk-web",
                       .redirect_uri = "https://ruk.example/api/v1/auth/callback",
                       .api_audiences = {},
                       .client_secret = std::nullopt,
                       .internal_issuer = std::nullopt},
      std::make_shared<CurlHttpFetcher>(), clock_, monotonic_);
  auto key_bytes = random_bytes_32();
  ctx_.sealing_key = std::make_shared<vault::AesGcmKey>(
      *vault::AesGcmKey::from_bytes(std::string_view(reinterpret_cast<const char*>(key_bytes.data()), key_bytes.size())));
  auto mail_keys = *vault::derive_mail_worker_keys(key_bytes);
  ctx_.email_request_key = std::make_shared<vault::AesGcmKey>(std::move(mail_keys.email_requests));
  ctx_.clock = clock_;
  ctx_.sleep = [](std::chrono::milliseconds) {};

  organisation.id = "org-1";
  organisation.slug = "acme";
  organisation.name = "Acme";
  organisation.created_at = clock_->now();
  organisation.updated_at = clock_->now();
  save_organisation();

  user.id = "user-1";
  user.organisation_id = organisation.id;
  user.email = "jane@acme.example";
  user.email_lower = "jane@acme.example";
  user.display_name = "Jane";
  user.role = store::Role::kMember;
  user.status = store::UserStatus::kActive;
  user.created_at = clock_->now();
  user.updated_at = clock_->now();
  user.identity = store::UserIdentity{issuer_.issuer(), "subject-1"};
  save_user();
}

std::optional<std::string> IdentityTestEnv::open_email_request(const std::string& id, const std::string& sealed) const {
  auto opened = vault::open_sealed_value(*ctx_.email_request_key, sealed, id);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

std::string IdentityTestEnv::id_token(const boost::json::object& extra) const {
  boost::json::object claims{{"iss", issuer_.issuer()},
                             {"sub", "subject-1"},
                             {"aud", "ruk-web"},
                             {"exp", clock_->now().unix_seconds() + 600}};
  for (const auto& [k, v] : extra) claims[k] = v;
  return signer().sign(claims);
}

void IdentityTestEnv::answer_tokens(const boost::json::object& body, int status) {
  std::string text = json::write(body);
  issuer_.set_token_handler([text, status](const CapturedTokenRequest&) { return FakeReply{status, text}; });
}

}  // namespace ruk::identity::testing
