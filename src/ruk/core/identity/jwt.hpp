// Verification of signed JSON Web Tokens (JWS compact form) against JSON Web Keys.
// Pure functions and immutable key objects: safe to use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <openssl/types.h>

#include "ruk/base/result.hpp"

namespace ruk::identity {

// The only signature algorithms a token may use. HMAC, "none" and the larger PSS variants are refused.
enum class JwtAlgorithm { RS256, RS384, RS512, PS256, ES256, ES384, EdDSA };

[[nodiscard]] std::optional<JwtAlgorithm> parse_jwt_algorithm(std::string_view name);

// A token split into its three parts, with its decoded JOSE header.
struct JwtParts {
  std::string_view header_b64;
  std::string_view payload_b64;
  std::string_view signature_b64;
  JwtAlgorithm alg{};
  std::optional<std::string> kid;
};

// Splits a compact token and reads its header. Errors: "malformed JWT", or
// "JWT algorithm X is not allowed" for an algorithm outside the accepted seven.
// The returned views point into `token`, which must outlive them.
[[nodiscard]] Result<JwtParts, std::string> decode_jwt_header(std::string_view token);

// A public key built from a JWK (RSA, EC P-256/P-384, OKP Ed25519/Ed448).
class VerificationKey {
 public:
  // Fails with "unusable JWK" when the key's parameters do not form a public key.
  [[nodiscard]] static Result<VerificationKey, std::string> from_jwk(const boost::json::object& jwk);

  EVP_PKEY* get() const noexcept { return key_.get(); }

 private:
  explicit VerificationKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

struct ClaimRules {
  std::string_view issuer;
  std::span<const std::string> audiences;
  std::int64_t now_seconds = 0;
  std::int64_t leeway_seconds = 60;
};

// Checks the signature under the header's algorithm (the key's type must suit it) and the
// claims: exp, iss, sub and aud present; exp not older than the leeway; nbf not further in
// the future than the leeway; iss equal; aud holding one of the audiences.
// Errors read "invalid JWT: " followed by the failed rule.
[[nodiscard]] Result<boost::json::object, std::string> verify_jwt(const JwtParts& parts,
                                                                const VerificationKey& key,
                                                                const ClaimRules& rules);

// The kid in the debug form used by the missing-key message: Some("id") or None.
[[nodiscard]] std::string kid_debug_text(const std::optional<std::string>& kid);

}  // namespace ruk::identity
