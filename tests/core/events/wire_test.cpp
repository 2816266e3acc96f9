// Wire primitives: the UTF-8 check that guards every string field, and varint limits.
#include "ruk/core/events/wire.hpp"

#include <gtest/gtest.h>

#include "core/events/wire_builder.hpp"

namespace ruk::events::wire {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain ascii text, long enough for the fast path", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBF", true},             // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
      {"\xC0\xAF", false},                // overlong slash
      {"\xE0\x80\xAF", false},            // overlong, three bytes
      {"\xED\xA0\x80", false},            // surrogate
      {"\xF4\x90\x80\x80", false},        // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"abcdefgh\xC3", false},            // cut short at the end
      {"\xE2\x82", false},
      {"\x80", false},                    // lone continuation byte
      {"\xC3\x28", false},
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << testing::hex(testing::raw(text));
}

TEST(Varint, ReadsUpToTenBytes) {
  const testing::Bytes max = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  Reader r(max.data(), max.data() + max.size());
  EXPECT_EQ(r.varint(), ~0ull);
  EXPECT_TRUE(r.at_end());

  const testing::Bytes too_big = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02};
  Reader big(too_big.data(), too_big.data() + too_big.size());
  EXPECT_FALSE(big.varint());

  std::uint8_t buffer[10];
  for (std::uint64_t v : {0ull, 127ull, 128ull, 300ull, 1ull << 63, ~0ull}) {
    const std::uint8_t* end = write_varint(buffer, v);
    EXPECT_EQ(static_cast<std::size_t>(end - buffer), varint_size(v));
    Reader back(buffer, end);
    EXPECT_EQ(back.varint(), v);
  }
}

}  // namespace
}  // namespace ruk::events::wire
