#include "ruk/shell/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "ruk/base/tokens.hpp"

namespace ruk::shell::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The text itself when it is the file, else its Base64 decoded.
std::string file_text(std::string_view text) {
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  return decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const std::string file = file_text(text);
  const auto parts = lines(file);
  if (parts.size() < 2 || !parts[0].starts_with(kUntrusted)) return fail(std::string("the update public key is not a minisign key"));
  auto record = base64_decode(parts[1]);
  if (!record || record->size() != 42 || (*record)[0] != 'E' || (*record)[1] != 'd')
    return fail(std::string("the update public key is not an Ed25519 minisign key"));
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), record->data() + 2, 8);
  std::memcpy(key.key.data(), record->data() + 10, 32);
  return key;
}

Result<std::string, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                 std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return fail(std::string("the signature library failed to start"));
  const std::string file = file_text(signature);
  const auto parts = lines(file);
  if (parts.size() < 4 || !parts[0].starts_with(kUntrusted) || !parts[2].starts_with(kTrusted))
    return fail(std::string("the update signature is not a minisign signature"));
  auto record = base64_decode(parts[1]);
  auto global = base64_decode(parts[3]);
  if (!record || record->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail(std::string("the update signature is not a minisign signature"));
  const bool prehashed = (*record)[0] == 'E' && (*record)[1] == 'D';
  const bool legacy = (*record)[0] == 'E' && (*record)[1] == 'd';
  if (!prehashed && !legacy) return fail(std::string("the update signature uses an unknown algorithm"));
  if (std::memcmp(record->data() + 2, key.key_id.data(), 8) != 0)
    return fail(std::string("the update was signed with another key"));
  const std::uint8_t* sig = record->data() + 10;

  int verified = -1;
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return fail(std::string("the update's signature does not match its file"));

  const std::string_view comment = parts[2].substr(kTrusted.size());
  std::vector<std::uint8_t> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return fail(std::string("the update signature's trusted comment does not match"));
  return std::string(comment);
}

}  // namespace ruk::shell::updater
