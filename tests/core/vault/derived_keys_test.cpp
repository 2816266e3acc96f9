#include "ruk/core/vault/derived_keys.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::vault {
namespace {

std::string hex_of(const KeyBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

// Guards the mail worker's side: it derives the same keys from the labels with plain
// HKDF-SHA-256 (no salt), so a changed label or derivation would make every sealed mail unreadable.
TEST(DerivedKeys, MatchPlainHkdfSha256OfEachLabel) {
  KeyBytes master;
  master.fill(0x01);
  const struct {
    std::string_view label;
    const char* expected;
  } cases[] = {
      {kEmailRequestKeyLabel, "789d72e867d15a0bcb4be359a15a6242a59d66e707c0627a8cb8ce4fd44d3955"},
      {kUnsubscribeTokenKeyLabel, "e0cdf838e56b27f8a414901482cefa780d9fcdfaa4229050f7eac58cc744135a"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_of(*derive_key_bytes(master, c.label)), c.expected) << c.label;
}

// Guards against a worker key that opens what another key sealed: each purpose opens only its own.
TEST(DerivedKeys, EachKeyOpensOnlyWhatItSealed) {
  KeyBytes master;
  master.fill(0x07);
  auto keys = *derive_mail_worker_keys(master);
  auto master_key = *AesGcmKey::from_bytes(std::string(master.begin(), master.end()));
  auto sealed = *seal_secret(keys.email_requests, "request", "id");
  EXPECT_EQ(*open_sealed_value(keys.email_requests, sealed, "id"), "request");
  EXPECT_FALSE(open_sealed_value(keys.unsubscribe_tokens, sealed, "id").has_value());
  EXPECT_FALSE(open_sealed_value(master_key, sealed, "id").has_value());
}

}  // namespace
}  // namespace ruk::vault
