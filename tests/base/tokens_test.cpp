#include "ruk/base/tokens.hpp"

#include <gtest/gtest.h>

namespace ruk {
namespace {

TEST(Base62, RandomStringsUseOnlyTheAlphabet) {
  EXPECT_EQ(random_base62_string(0), "");
  for (std::size_t n : {1u, 32u, 43u, 200u}) {
    const auto s = random_base62_string(n);
    ASSERT_EQ(s.size(), n);
    EXPECT_EQ(s.find_first_not_of(kBase62Alphabet), std::string::npos) << s;
  }
}

// Guards against modulo bias: bytes 248..255 must be skipped, not folded into the alphabet.
TEST(Base62, ByteMapping) {
  EXPECT_EQ(base62_char_for_random_byte(0), '0');
  EXPECT_EQ(base62_char_for_random_byte(61), 'z');
  EXPECT_EQ(base62_char_for_random_byte(62), '0');
  EXPECT_EQ(base62_char_for_random_byte(247), 'z');
  for (int b = 248; b <= 255; ++b) EXPECT_FALSE(base62_char_for_random_byte(static_cast<std::uint8_t>(b)));
}

TEST(Sha256, PublishedVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(ConstantTimeEq, Cases) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {{"abc", "abd", false}, {"abc", "abc", true}, {"abc", "ab", false},
                        {"", "", true},        {"", "a", false},     {"a", "", false}};
  for (const auto& c : cases) EXPECT_EQ(constant_time_eq(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Crc32, KnownValuesAndBase62Text) {
  EXPECT_EQ(crc32("abc"), 0x352441C2u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32_base62("abc"), "0yKviM");
  EXPECT_EQ(base62_fixed6(0), "000000");
  EXPECT_EQ(base62_fixed6(0xFFFFFFFFu), "4gfFC3");
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  struct Case {
    std::string_view raw;
    const char* url;
    const char* std;
  };
  const Case cases[] = {{"", "", ""},
                        {"f", "Zg", "Zg=="},
                        {"fo", "Zm8", "Zm8="},
                        {"foo", "Zm9v", "Zm9v"},
                        {"\xfb\xff", "-_8", "+/8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64url_encode(c.raw), c.url);
    EXPECT_EQ(base64_encode(c.raw), c.std);
    const auto url = base64url_decode(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(std::string(url->begin(), url->end()), c.raw);
    const auto std_ = base64_decode(c.std);
    ASSERT_TRUE(std_);
    EXPECT_EQ(std::string(std_->begin(), std_->end()), c.raw);
  }
  for (const char* bad : {"Zg==", "Z", "Zh", "Zm+v", "Zm9v!", "Zm 9"}) EXPECT_FALSE(base64url_decode(bad)) << bad;
  for (const char* bad : {"Zg", "Z===", "Zg=A", "Zm-v"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(RandomBytes, AreNotConstant) {
  EXPECT_NE(random_bytes_32(), random_bytes_32());
  std::vector<std::uint8_t> big(1000);
  random_bytes(big);  // more than one entropy call
  EXPECT_NE(std::count(big.begin(), big.end(), 0), 1000);
}

}  // namespace
}  // namespace ruk
