#include "ruk/core/vault/sealed_box.hpp"

#include <gtest/gtest.h>

#include "ruk/base/tokens.hpp"

namespace ruk::vault {
namespace {

AesGcmKey key_of(char fill) { return *AesGcmKey::from_bytes(std::string(32, fill)); }

std::string box_of_length(std::size_t n) {
  return ruk::base64url_encode(std::string(n, '\x01'));
}

TEST(SealedBox, RoundTripsAndHasTheDocumentedLength) {
  const AesGcmKey key = key_of('k');
  for (const std::string& plaintext : {std::string(), std::string("secret"), std::string(32, '\0'),
                                      std::string(1000, 'x')}) {
    auto sealed = seal_secret(key, plaintext, "purpose|id");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), ((28 + plaintext.size()) * 4 + 2) / 3);
    auto opened = open_sealed_value(key, *sealed, "purpose|id");
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_EQ(*opened, plaintext);
  }
  EXPECT_EQ(seal_secret(key, "", "")->size(), 38U);
  EXPECT_EQ(seal_secret(key, std::string(32, 'a'), "")->size(), 80U);
}

TEST(SealedBox, EverySealUsesAFreshNonce) {
  const AesGcmKey key = key_of('k');
  EXPECT_NE(*seal_secret(key, "same", "ad"), *seal_secret(key, "same", "ad"));
}

TEST(SealedBox, RefusesWhatDoesNotAuthenticate) {
  const AesGcmKey key = key_of('k');
  const std::string sealed = *seal_secret(key, "value", "purpose|org-1");
  std::string altered = sealed;
  altered[20] = altered[20] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::string text;
    std::string aad;
    bool other_key;
    std::string message;  // empty: any decoder error
  };
  const Case cases[] = {
      {"associated data differs in one byte", sealed, "purpose|org-2", false, "decryption failed"},
      {"other key", sealed, "purpose|org-1", true, "decryption failed"},
      {"altered text", altered, "purpose|org-1", false, "decryption failed"},
      {"padding appended", sealed + "=", "purpose|org-1", false, ""},
      {"standard alphabet", sealed.substr(0, 10) + "+" + sealed.substr(11), "purpose|org-1", false, ""},
      {"slash", sealed.substr(0, 10) + "/" + sealed.substr(11), "purpose|org-1", false, ""},
      {"12 bytes", box_of_length(12), "", false, "ciphertext too short"},
      {"no bytes", "", "", false, "ciphertext too short"},
      {"13 bytes", box_of_length(13), "", false, "decryption failed"},
      {"27 bytes", box_of_length(27), "", false, "decryption failed"},
  };
  const AesGcmKey other = key_of('o');
  for (const Case& c : cases) {
    auto opened = open_sealed_value(c.other_key ? other : key, c.text, c.aad);
    ASSERT_FALSE(opened.has_value()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(opened.error().message, c.message) << c.what;
    }
  }
}

TEST(AesGcmKeyTest, AcceptsOnly32Bytes) {
  EXPECT_FALSE(AesGcmKey::from_bytes(std::string(31, 'a')).has_value());
  EXPECT_FALSE(AesGcmKey::from_bytes(std::string(33, 'a')).has_value());
  EXPECT_TRUE(AesGcmKey::from_bytes(std::string(32, 'a')).has_value());
}

}  // namespace
}  // namespace ruk::vault
