#include "test_signer.hpp"

#include <stdexcept>
#include <vector>

#include <boost/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk::identity::testing {
namespace {

std::shared_ptr<EVP_PKEY> generate(const std::string& alg) {
  EVP_PKEY* key = nullptr;
  if (alg.starts_with("RS") || alg.starts_with("PS")) {
    key = EVP_RSA_gen(2048);
  } else if (alg == "ES256") {
    key = EVP_EC_gen("P-256");
  } else if (alg == "ES384") {
    key = EVP_EC_gen("P-384");
  } else if (alg == "EdDSA") {
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  }
  if (key == nullptr) throw std::runtime_error("key generation failed");
  return {key, EVP_PKEY_free};
}

std::string bn_param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("no key parameter");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, bytes.data());
  BN_free(bn);
  return base64url_encode(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

std::string raw_der_to_jws(const std::string& der, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr) throw std::runtime_error("bad DER signature");
  std::string raw(2 * size, '\0');
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(size));
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data() + size), static_cast<int>(size));
  ECDSA_SIG_free(sig);
  return raw;
}

}  // namespace

TestSigner::TestSigner(std::string alg, std::string kid) : alg_(std::move(alg)), kid_(std::move(kid)), key_(generate(alg_)) {}

boost::json::object TestSigner::jwk() const {
  boost::json::object jwk;
  EVP_PKEY* key = key_.get();
  if (EVP_PKEY_is_a(key, "RSA") == 1) {
    jwk["kty"] = "RSA";
    jwk["n"] = bn_param(key, OSSL_PKEY_PARAM_RSA_N);
    jwk["e"] = bn_param(key, OSSL_PKEY_PARAM_RSA_E);
  } else if (EVP_PKEY_is_a(key, "EC") == 1) {
    const std::size_t size = alg_ == "ES256" ? 32 : 48;
    jwk["kty"] = "EC";
    jwk["crv"] = alg_ == "ES256" ? "P-256" : "P-384";
    unsigned char point[1 + 2 * 48];
    std::size_t len = 0;
    EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len);
    jwk["x"] = base64url_encode(std::span<const std::uint8_t>(point + 1, size));
    jwk["y"] = base64url_encode(std::span<const std::uint8_t>(point + 1 + size, size));
  } else {
    unsigned char raw[32];
    std::size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &len);
    jwk["kty"] = "OKP";
    jwk["crv"] = "Ed25519";
    jwk["x"] = base64url_encode(std::span<const std::uint8_t>(raw, len));
  }
  jwk["kid"] = kid_;
  jwk["use"] = "sig";
  return jwk;
}

std::string TestSigner::sign(const boost::json::object& claims, bool omit_kid) const {
  boost::json::object header;
  header["alg"] = alg_;
  if (!omit_kid) header["kid"] = kid_;
  header["typ"] = "JWT";
  return sign_with_header(header, claims);
}

std::string TestSigner::sign_with_header(const boost::json::object& header, const boost::json::object& claims) const {
  std::string input = base64url_encode(json::write(header)) + "." + base64url_encode(json::write(claims));
  const EVP_MD* md = nullptr;
  if (alg_.ends_with("256") ) md = EVP_sha256();
  if (alg_.ends_with("384")) md = EVP_sha384();
  if (alg_.ends_with("512")) md = EVP_sha512();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  EVP_DigestSignInit(ctx, &pctx, alg_ == "EdDSA" ? nullptr : md, nullptr, key_.get());
  if (alg_ == "PS256") {
    EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
    EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST);
  }
  std::size_t len = 0;
  EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  std::string sig(len, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(input.data()), input.size());
  sig.resize(len);
  EVP_MD_CTX_free(ctx);
  if (alg_ == "ES256") sig = raw_der_to_jws(sig, 32);
  if (alg_ == "ES384") sig = raw_der_to_jws(sig, 48);
  return input + "." + base64url_encode(sig);
}

}  // namespace ruk::identity::testing
