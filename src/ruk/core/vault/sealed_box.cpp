#include "ruk/core/vault/sealed_box.hpp"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ruk/base/tokens.hpp"

namespace ruk::vault {
namespace {

constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;
// AES-GCM's own limits on one message.
constexpr std::uint64_t kMaxPlaintext = (std::uint64_t{1} << 36) - 32;
constexpr std::uint64_t kMaxAssociatedData = (std::uint64_t{1} << 61) - 1;
// OpenSSL takes lengths as int; longer inputs go in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

bool feed_associated_data(EVP_CIPHER_CTX* ctx, std::string_view aad) {
  for (std::size_t off = 0; off < aad.size(); off += kChunk) {
    std::string_view piece = aad.substr(off, kChunk);
    int ignored = 0;
    if (EVP_CipherUpdate(ctx, nullptr, &ignored, bytes(piece), static_cast<int>(piece.size())) != 1) {
      return false;
    }
  }
  return true;
}

bool transform(EVP_CIPHER_CTX* ctx, std::string_view in, unsigned char* out) {
  for (std::size_t off = 0; off < in.size(); off += kChunk) {
    std::string_view piece = in.substr(off, kChunk);
    int written = 0;
    if (EVP_CipherUpdate(ctx, out + off, &written, bytes(piece), static_cast<int>(piece.size())) != 1 ||
        static_cast<std::size_t>(written) != piece.size()) {
      return false;
    }
  }
  return true;
}

VaultError error(std::string message) { return VaultError{std::move(message), std::nullopt}; }

}  // namespace

Result<std::string, VaultError> seal_secret(const AesGcmKey& key, std::string_view plaintext,
                                            std::string_view associated_data) {
  if (plaintext.size() > kMaxPlaintext || associated_data.size() > kMaxAssociatedData) {
    return fail(error("encryption failed"));
  }
  std::string box(kNonceLength + plaintext.size() + kTagLength, '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  ruk::random_bytes(std::span<std::uint8_t>(out, kNonceLength));

  Ctx ctx(key.new_context());
  int final_len = 0;
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), nullptr, nullptr, out, 1, nullptr) != 1 ||
      !feed_associated_data(ctx.get(), associated_data) ||
      !transform(ctx.get(), plaintext, out + kNonceLength) ||
      EVP_CipherFinal_ex(ctx.get(), out + kNonceLength + plaintext.size(), &final_len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength),
                          out + kNonceLength + plaintext.size()) != 1) {
    return fail(error("encryption failed"));
  }
  return ruk::base64url_encode(box);
}

Result<std::string, VaultError> open_sealed_value(const AesGcmKey& key, std::string_view sealed,
                                                  std::string_view associated_data) {
  const std::optional<Bytes> decoded = ruk::base64url_decode(sealed);
  if (!decoded) return fail(error("the sealed value is not valid base64url"));
  const std::string box(decoded->begin(), decoded->end());
  if (box.size() <= kNonceLength) return fail(error("ciphertext too short"));
  if (box.size() - kNonceLength < kTagLength) return fail(error("decryption failed"));

  const std::string_view all(box);
  const std::string_view nonce = all.substr(0, kNonceLength);
  const std::string_view ciphertext = all.substr(kNonceLength, box.size() - kNonceLength - kTagLength);
  std::string tag(all.substr(box.size() - kTagLength));
  std::string plaintext(ciphertext.size(), '\0');

  Ctx ctx(key.new_context());
  int final_len = 0;
  // EVP_CipherFinal_ex checks the tag in constant time.
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), nullptr, nullptr, bytes(nonce), 0, nullptr) != 1 ||
      !feed_associated_data(ctx.get(), associated_data) ||
      !transform(ctx.get(), ciphertext, reinterpret_cast<unsigned char*>(plaintext.data())) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength), tag.data()) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + plaintext.size(),
                         &final_len) != 1) {
    return fail(error("decryption failed"));
  }
  return plaintext;
}

}  // namespace ruk::vault
