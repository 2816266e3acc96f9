#include "ruk/core/vault/aes_gcm_key.hpp"

#include <openssl/evp.h>

namespace ruk::vault {

void AesGcmKey::CtxFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

AesGcmKey::AesGcmKey(std::unique_ptr<evp_cipher_ctx_st, CtxFree> prepared)
    : prepared_(std::move(prepared)) {}

AesGcmKey::~AesGcmKey() = default;

std::optional<AesGcmKey> AesGcmKey::from_bytes(std::string_view key) {
  if (key.size() != kAesKeyLength) return std::nullopt;
  std::unique_ptr<evp_cipher_ctx_st, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The key schedule is computed here once; each operation copies the context and sets its IV.
  if (EVP_CipherInit_ex2(ctx.get(), EVP_aes_256_gcm(),
                         reinterpret_cast<const unsigned char*>(key.data()), nullptr, 1,
                         nullptr) != 1) {
    return std::nullopt;
  }
  return AesGcmKey(std::move(ctx));
}

evp_cipher_ctx_st* AesGcmKey::new_context() const {
  EVP_CIPHER_CTX* copy = EVP_CIPHER_CTX_new();
  if (copy == nullptr) return nullptr;
  if (EVP_CIPHER_CTX_copy(copy, prepared_.get()) != 1) {
    EVP_CIPHER_CTX_free(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace ruk::vault
