#include "ruk/core/keys/api_key_format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ruk::keys {
namespace {

TEST(ApiKeyChecksum, KnownValues) {
  EXPECT_EQ(api_key_checksum("abc"), "0yKviM");  // CRC-32 0x352441C2
  EXPECT_EQ(api_key_checksum(""), "000000");     // CRC-32 0
}

// Replaces the character at `pos` and recomputes nothing: the checksum must catch it.
std::string with_char(std::string text, std::size_t pos, char c) {
  text[pos] = c;
  return text;
}

std::string swap_case(char c) {
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 32));
  if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c + 32));
  return {};
}

TEST(ApiKeyText, MintedKeyIsWellFormedAndHashed) {
  const MintedKeyText minted = mint_api_key_text();
  ASSERT_EQ(minted.text.size(), kApiKeyLength);
  EXPECT_TRUE(minted.text.starts_with("ruk_sk_"));
  EXPECT_EQ(minted.text[19], '_');
  const ApiKeyText parsed = check_api_key_text(minted.text);
  EXPECT_EQ(parsed.kind, ApiKeyTextKind::well_formed);
  EXPECT_EQ(parsed.id, minted.id);
  EXPECT_EQ(minted.key_hash, api_key_hash(minted.text));
  EXPECT_EQ(minted.key_hash.size(), 64U);
  EXPECT_EQ(minted.key_hash.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ApiKeyText, TwoMintsShareNothing) {
  const MintedKeyText a = mint_api_key_text();
  const MintedKeyText b = mint_api_key_text();
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.text.substr(20, 43), b.text.substr(20, 43));
  EXPECT_NE(a.key_hash, b.key_hash);
}

TEST(ApiKeyText, Classification) {
  const std::string good = mint_api_key_text().text;
  // A checksum whose letters differ only in case; find a letter among the last six.
  std::string case_flipped = good;
  bool flipped = false;
  for (std::size_t i = 63; i < 69 && !flipped; ++i) {
    if (auto s = swap_case(good[i]); !s.empty()) {
      case_flipped[i] = s[0];
      flipped = true;
    }
  }
  std::string id_with_underscore = good;
  id_with_underscore[12] = '_';
  const char secret_char = good[30] == 'x' ? 'y' : 'x';

  struct Case {
    std::string text;
    ApiKeyTextKind kind;
  };
  const Case cases[] = {
      {good, ApiKeyTextKind::well_formed},
      {"", ApiKeyTextKind::not_an_api_key},
      {"ruk_sk", ApiKeyTextKind::not_an_api_key},
      {"ruk_skX" + good.substr(7), ApiKeyTextKind::not_an_api_key},
      {"ruk_at_" + good.substr(7), ApiKeyTextKind::not_an_api_key},
      {"ruk_sk_", ApiKeyTextKind::malformed},
      {good.substr(0, 68), ApiKeyTextKind::malformed},
      {good + "0", ApiKeyTextKind::malformed},
      {id_with_underscore, ApiKeyTextKind::malformed},
      {with_char(good, 30, secret_char), ApiKeyTextKind::malformed},
      {with_char(good, 40, '-'), ApiKeyTextKind::malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_api_key_text(c.text).kind, c.kind) << c.text;
  }
  if (flipped) {
    EXPECT_EQ(check_api_key_text(case_flipped).kind, ApiKeyTextKind::malformed);
  }
}

TEST(ApiKeyText, ChecksumComputedOverBodyIsAccepted) {
  // A hand-built key: any alphanumeric id and secret with the right checksum is well formed.
  std::string body = "ruk_sk_AAAAAAAAAAAA_" + std::string(43, 'z');
  const std::string text = body + api_key_checksum(body);
  const ApiKeyText parsed = check_api_key_text(text);
  EXPECT_EQ(parsed.kind, ApiKeyTextKind::well_formed);
  EXPECT_EQ(parsed.id, "AAAAAAAAAAAA");
}

}  // namespace
}  // namespace ruk::keys
