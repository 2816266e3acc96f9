// Test-only signing keys: makes RSA, EC and Ed25519 keys, exports them as JWKs and signs tokens
// with any of the accepted algorithms, so token checks run against real signatures.
#pragma once

#include <memory>
#include <string>

#include <boost/json/object.hpp>
#include <openssl/types.h>

namespace ruk::identity::testing {

class TestSigner {
 public:
  // alg: "RS256", "RS384", "RS512", "PS256", "ES256", "ES384" or "EdDSA".
  TestSigner(std::string alg, std::string kid);

  const std::string& alg() const { return alg_; }
  const std::string& kid() const { return kid_; }
  boost::json::object jwk() const;

  // A compact token: header {"alg", "kid" (unless omit_kid), "typ"} with the given claims.
  std::string sign(const boost::json::object& claims, bool omit_kid = false) const;
  // A token with a header of our choosing, signed with this key under this signer's algorithm.
  std::string sign_with_header(const boost::json::object& header, const boost::json::object& claims) const;

 private:
  std::string alg_;
  std::string kid_;
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace ruk::identity::testing
