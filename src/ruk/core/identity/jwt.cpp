#include "ruk/core/identity/jwt.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <boost/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk::identity {
namespace {

constexpr std::string_view kMalformed = "malformed JWT";
constexpr std::string_view kUnusableJwk = "unusable JWK";

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct EcdsaSigFree {
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
};

std::shared_ptr<EVP_PKEY> own(EVP_PKEY* key) { return {key, EVP_PKEY_free}; }

// A string member of a JSON object, or nothing when absent or not a string.
std::optional<std::string_view> string_member(const boost::json::object& obj, std::string_view key) {
  const auto* v = obj.if_contains(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  const auto& s = v->get_string();
  return std::string_view(s.data(), s.size());
}

std::optional<Bytes> b64url_member(const boost::json::object& obj, std::string_view key) {
  auto text = string_member(obj, key);
  if (!text) return std::nullopt;
  return base64url_decode(*text);
}

std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<boost::json::object> decode_json_object(std::string_view b64) {
  auto bytes = base64url_decode(b64);
  if (!bytes) return std::nullopt;
  auto parsed = json::parse(as_text(*bytes));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(parsed->as_object());
}

Result<VerificationKey, std::string> fail_jwk() { return std::unexpected(std::string(kUnusableJwk)); }

std::shared_ptr<EVP_PKEY> key_from_params(const char* type, OSSL_PARAM_BLD* bld) {
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
  if (!params) return nullptr;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return own(key);
}

std::shared_ptr<EVP_PKEY> rsa_key(const boost::json::object& jwk) {
  auto n = b64url_member(jwk, "n");
  auto e = b64url_member(jwk, "e");
  if (!n || !e || n->empty() || e->empty()) return nullptr;
  std::unique_ptr<BIGNUM, BnFree> bn_n(
      BN_bin2bn(n->data(), static_cast<int>(n->size()), nullptr));
  std::unique_ptr<BIGNUM, BnFree> bn_e(
      BN_bin2bn(e->data(), static_cast<int>(e->size()), nullptr));
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bn_n || !bn_e || !bld) return nullptr;
  if (OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get()) != 1) {
    return nullptr;
  }
  return key_from_params("RSA", bld.get());
}

std::shared_ptr<EVP_PKEY> ec_key(const boost::json::object& jwk) {
  auto crv = string_member(jwk, "crv");
  if (!crv) return nullptr;
  const char* group = nullptr;
  std::size_t size = 0;
  if (*crv == "P-256") {
    group = "prime256v1";
    size = 32;
  } else if (*crv == "P-384") {
    group = "secp384r1";
    size = 48;
  } else {
    return nullptr;
  }
  auto x = b64url_member(jwk, "x");
  auto y = b64url_member(jwk, "y");
  if (!x || !y || x->size() != size || y->size() != size) return nullptr;
  std::string point;
  point.reserve(1 + 2 * size);
  point.push_back('\x04');
  point += as_text(*x);
  point += as_text(*y);
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld) return nullptr;
  if (OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1) {
    return nullptr;
  }
  return key_from_params("EC", bld.get());
}

std::shared_ptr<EVP_PKEY> okp_key(const boost::json::object& jwk) {
  auto crv = string_member(jwk, "crv");
  auto x = b64url_member(jwk, "x");
  if (!crv || !x) return nullptr;
  int type = 0;
  std::size_t size = 0;
  if (*crv == "Ed25519") {
    type = EVP_PKEY_ED25519;
    size = 32;
  } else if (*crv == "Ed448") {
    type = EVP_PKEY_ED448;
    size = 57;
  } else {
    return nullptr;
  }
  if (x->size() != size) return nullptr;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(type, nullptr, x->data(), x->size());
  if (key == nullptr) return nullptr;
  return own(key);
}

// Whether the key's type is the one the algorithm is defined for.
bool key_suits(JwtAlgorithm alg, EVP_PKEY* key) {
  switch (alg) {
    case JwtAlgorithm::RS256:
    case JwtAlgorithm::RS384:
    case JwtAlgorithm::RS512:
    case JwtAlgorithm::PS256:
      return EVP_PKEY_is_a(key, "RSA") == 1;
    case JwtAlgorithm::ES256:
    case JwtAlgorithm::ES384: {
      if (EVP_PKEY_is_a(key, "EC") != 1) return false;
      std::array<char, 64> name{};
      std::size_t len = 0;
      if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name.data(), name.size(), &len) != 1) {
        return false;
      }
      std::string_view group(name.data(), len);
      return alg == JwtAlgorithm::ES256 ? group == "prime256v1" : group == "secp384r1";
    }
    case JwtAlgorithm::EdDSA:
      return EVP_PKEY_is_a(key, "ED25519") == 1 || EVP_PKEY_is_a(key, "ED448") == 1;
  }
  return false;
}

// JWS carries ECDSA signatures as the raw big-endian R and S; OpenSSL verifies DER.
std::optional<std::string> ecdsa_raw_to_der(std::string_view raw, std::size_t coordinate_size) {
  if (raw.size() != 2 * coordinate_size) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(bytes, static_cast<int>(coordinate_size), nullptr);
  BIGNUM* s = BN_bin2bn(bytes + coordinate_size, static_cast<int>(coordinate_size), nullptr);
  if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return std::nullopt;
  }
  int len = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (len <= 0) return std::nullopt;
  std::string der(static_cast<std::size_t>(len), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_ECDSA_SIG(sig.get(), &out) != len) return std::nullopt;
  return der;
}

bool verify_signature(JwtAlgorithm alg, EVP_PKEY* key, std::string_view signing_input, std::string_view signature) {
  const EVP_MD* md = nullptr;
  switch (alg) {
    case JwtAlgorithm::RS256:
    case JwtAlgorithm::PS256:
    case JwtAlgorithm::ES256:
      md = EVP_sha256();
      break;
    case JwtAlgorithm::RS384:
    case JwtAlgorithm::ES384:
      md = EVP_sha384();
      break;
    case JwtAlgorithm::RS512:
      md = EVP_sha512();
      break;
    case JwtAlgorithm::EdDSA:
      md = nullptr;  // EdDSA hashes internally
      break;
  }
  std::string der;
  if (alg == JwtAlgorithm::ES256 || alg == JwtAlgorithm::ES384) {
    auto converted = ecdsa_raw_to_der(signature, alg == JwtAlgorithm::ES256 ? 32 : 48);
    if (!converted) return false;
    der = std::move(*converted);
    signature = der;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  EVP_PKEY_CTX* pctx = nullptr;
  if (EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key) != 1) return false;
  if (alg == JwtAlgorithm::PS256) {
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1) {
      return false;
    }
  } else if (alg == JwtAlgorithm::RS256 || alg == JwtAlgorithm::RS384 || alg == JwtAlgorithm::RS512) {
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) return false;
  }
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size()) == 1;
}

std::optional<double> numeric_claim(const boost::json::object& claims, std::string_view name) {
  const auto* v = claims.if_contains(name);
  if (v == nullptr) return std::nullopt;
  if (v->is_int64()) return static_cast<double>(v->get_int64());
  if (v->is_uint64()) return static_cast<double>(v->get_uint64());
  if (v->is_double() && std::isfinite(v->get_double())) return v->get_double();
  return std::nullopt;
}

Result<boost::json::object, std::string> invalid(std::string_view reason) {
  return std::unexpected("invalid JWT: " + std::string(reason));
}

}  // namespace

std::optional<JwtAlgorithm> parse_jwt_algorithm(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, JwtAlgorithm>, 7> kAlgorithms{{
      {"RS256", JwtAlgorithm::RS256},
      {"RS384", JwtAlgorithm::RS384},
      {"RS512", JwtAlgorithm::RS512},
      {"PS256", JwtAlgorithm::PS256},
      {"ES256", JwtAlgorithm::ES256},
      {"ES384", JwtAlgorithm::ES384},
      {"EdDSA", JwtAlgorithm::EdDSA},
  }};
  for (const auto& [text, alg] : kAlgorithms) {
    if (text == name) return alg;
  }
  return std::nullopt;
}

Result<JwtParts, std::string> decode_jwt_header(std::string_view token) {
  auto last = token.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::unexpected(std::string(kMalformed));
  auto middle = token.rfind('.', last - 1);
  if (middle == std::string_view::npos) return std::unexpected(std::string(kMalformed));
  JwtParts parts;
  parts.header_b64 = token.substr(0, middle);
  parts.payload_b64 = token.substr(middle + 1, last - middle - 1);
  parts.signature_b64 = token.substr(last + 1);
  auto header = decode_json_object(parts.header_b64);
  if (!header) return std::unexpected(std::string(kMalformed));
  const auto* alg = header->if_contains("alg");
  if (alg == nullptr || !alg->is_string()) return std::unexpected(std::string(kMalformed));
  if (const auto* kid = header->if_contains("kid"); kid != nullptr) {
    if (!kid->is_string()) return std::unexpected(std::string(kMalformed));
    parts.kid = std::string(kid->get_string());
  }
  std::string_view alg_name(alg->get_string().data(), alg->get_string().size());
  auto parsed = parse_jwt_algorithm(alg_name);
  if (!parsed) return std::unexpected("JWT algorithm " + std::string(alg_name) + " is not allowed");
  parts.alg = *parsed;
  return parts;
}

Result<VerificationKey, std::string> VerificationKey::from_jwk(const boost::json::object& jwk) {
  auto kty = string_member(jwk, "kty");
  if (!kty) return fail_jwk();
  std::shared_ptr<EVP_PKEY> key;
  if (*kty == "RSA") {
    key = rsa_key(jwk);
  } else if (*kty == "EC") {
    key = ec_key(jwk);
  } else if (*kty == "OKP") {
    key = okp_key(jwk);
  }
  if (!key) return fail_jwk();
  return VerificationKey(std::move(key));
}

Result<boost::json::object, std::string> verify_jwt(const JwtParts& parts, const VerificationKey& key,
                                                   const ClaimRules& rules) {
  if (!key_suits(parts.alg, key.get())) return invalid("InvalidAlgorithm: the key does not suit the algorithm");
  auto signature = base64url_decode(parts.signature_b64);
  if (!signature) return invalid("Base64 error in the signature");
  std::string signing_input;
  signing_input.reserve(parts.header_b64.size() + 1 + parts.payload_b64.size());
  signing_input.append(parts.header_b64).append(".").append(parts.payload_b64);
  if (!verify_signature(parts.alg, key.get(), signing_input, as_text(*signature))) {
    return invalid("InvalidSignature");
  }

  auto claims = decode_json_object(parts.payload_b64);
  if (!claims) return invalid("the payload is not a JSON object");
  for (std::string_view required : {"exp", "iss", "sub", "aud"}) {
    if (!claims->contains(required)) return invalid("Missing required claim: " + std::string(required));
  }
  auto exp = numeric_claim(*claims, "exp");
  if (!exp) return invalid("the exp claim is not a number");
  const auto now = static_cast<double>(rules.now_seconds);
  const auto leeway = static_cast<double>(rules.leeway_seconds);
  if (now > *exp + leeway) return invalid("ExpiredSignature");
  if (claims->contains("nbf")) {
    auto nbf = numeric_claim(*claims, "nbf");
    if (!nbf) return invalid("the nbf claim is not a number");
    if (*nbf > now + leeway) return invalid("ImmatureSignature");
  }
  auto iss = string_member(*claims, "iss");
  if (!iss || *iss != rules.issuer) return invalid("InvalidIssuer");

  const auto& aud = claims->at("aud");
  auto accepted = [&](const boost::json::value& v) {
    if (!v.is_string()) return false;
    std::string_view s(v.get_string().data(), v.get_string().size());
    for (const auto& a : rules.audiences) {
      if (a == s) return true;
    }
    return false;
  };
  bool audience_ok = false;
  if (aud.is_string()) {
    audience_ok = accepted(aud);
  } else if (aud.is_array()) {
    for (const auto& v : aud.get_array()) {
      if (!v.is_string()) return invalid("InvalidAudience");
      audience_ok = audience_ok || accepted(v);
    }
  }
  if (!audience_ok) return invalid("InvalidAudience");
  return std::move(*claims);
}

std::string kid_debug_text(const std::optional<std::string>& kid) {
  if (!kid) return "None";
  std::string out = "Some(\"";
  for (unsigned char c : *kid) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace ruk::identity
