#include "ruk/core/vault/derived_keys.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>
#include <string>

namespace ruk::vault {
namespace {

struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

Result<AesGcmKey, VaultError> derived_key(const KeyBytes& master, std::string_view label) {
  auto bytes = RUK_TRY(derive_key_bytes(master, label));
  auto key = AesGcmKey::from_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!key) return fail(VaultError{"the derived key could not be set up", std::nullopt});
  return std::move(*key);
}

}  // namespace

Result<KeyBytes, VaultError> derive_key_bytes(const KeyBytes& master, std::string_view label) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
  if (!kdf) return fail(VaultError{"key derivation is not available", std::nullopt});
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return fail(VaultError{"key derivation failed", std::nullopt});
  std::string digest = "SHA256";
  std::string info(label);
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(master.data()), master.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  KeyBytes out{};
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
    return fail(VaultError{"key derivation failed", std::nullopt});
  }
  return out;
}

Result<MailWorkerKeys, VaultError> derive_mail_worker_keys(const KeyBytes& master) {
  auto email_requests = RUK_TRY(derived_key(master, kEmailRequestKeyLabel));
  auto unsubscribe_tokens = RUK_TRY(derived_key(master, kUnsubscribeTokenKeyLabel));
  return MailWorkerKeys{std::move(email_requests), std::move(unsubscribe_tokens)};
}

}  // namespace ruk::vault
