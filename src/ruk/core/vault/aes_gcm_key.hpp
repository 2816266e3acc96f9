// An AES-256-GCM key with its key schedule prepared once, so that sealing and opening under a
// cached key costs no key set-up. Immutable after construction; safe to share between threads
// (each operation works on its own copy of the prepared cipher context).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

struct evp_cipher_ctx_st;

namespace ruk::vault {

inline constexpr std::size_t kAesKeyLength = 32;

class AesGcmKey {
 public:
  // Answers none unless `key` is exactly 32 bytes (or when OpenSSL cannot set the key up).
  [[nodiscard]] static std::optional<AesGcmKey> from_bytes(std::string_view key);

  AesGcmKey(AesGcmKey&&) noexcept = default;
  AesGcmKey& operator=(AesGcmKey&&) noexcept = default;
  ~AesGcmKey();

  // A fresh cipher context holding this key, ready for an IV; the caller owns and frees it.
  [[nodiscard]] evp_cipher_ctx_st* new_context() const;

 private:
  struct CtxFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  explicit AesGcmKey(std::unique_ptr<evp_cipher_ctx_st, CtxFree> prepared);
  std::unique_ptr<evp_cipher_ctx_st, CtxFree> prepared_;
};

}  // namespace ruk::vault
