#include "ruk/base/json.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <bit>
#include <cmath>
#include <random>

namespace ruk::json {
namespace {

TEST(JsonParse, KeepsKeyOrderAndRoundTrips) {
  const std::string text = R"({"z":1,"a":[true,null,"x"],"m":{"b":-2,"a":18446744073709551615}})";
  auto value = parse(text);
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(write(*value), text);
}

// Guards against the DOM's silent last-wins on repeated keys, at any depth, empty key included.
TEST(JsonParse, RefusesDuplicateKeys) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {{R"({"a":1,"a":2})", "a"},
                        {R"({"x":{"b":1,"c":2,"b":3}})", "b"},
                        {R"([{"k":1},{"k":2,"k":3}])", "k"},
                        {R"({"":1,"":2})", ""}};
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, JsonError::Kind::kDuplicateKey);
    EXPECT_EQ(r.error().key, c.key);
  }
  // The same key in sibling objects is fine.
  EXPECT_TRUE(parse(R"([{"k":1},{"k":2}])"));
}

TEST(JsonParse, RefusesMalformedTextWithAClearMessage) {
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{} {}", "nul", "{\"a\":1}x", "// c\n{}"}) {
    auto r = parse(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, JsonError::Kind::kSyntax) << bad;
    EXPECT_NE(r.error().message.find("offset"), std::string::npos) << r.error().message;
  }
  EXPECT_TRUE(parse("  {\"a\": 1}\n"));
}

TEST(JsonParse, NestingLimitIs128) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(128)));
  auto r = parse(nested(129));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, JsonError::Kind::kTooDeep);
}

// Guards against Boost's approximate conversion: a stored double must come back with the same bits.
TEST(JsonParse, FloatsAreCorrectlyRounded) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"906151.8535102373", 906151.8535102373},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},  // the largest subnormal, not DBL_MIN
      {"1.7976931348623158e308", 1.7976931348623157e308},
      {"5e-324", 4.9406564584124654e-324},
      {"1e-400", 0.0},  // underflow to zero stays accepted
      {"-1e-400", -0.0},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    ASSERT_TRUE(parsed->is_double()) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(parsed->get_double()), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }

  std::mt19937_64 random(20240101);  // seeded: a failure names the same doubles every run
  int differing = 0;
  for (int i = 0; i < 100'000; ++i) {
    double d = std::bit_cast<double>(random());
    if (!std::isfinite(d)) continue;
    const std::string text = write(boost::json::value(d));
    auto back = parse(text);
    ASSERT_TRUE(back) << text;
    if (std::bit_cast<std::uint64_t>(back->as_double()) != std::bit_cast<std::uint64_t>(d)) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

// Guards against numbers too large for a double being read as infinities (and written as null).
TEST(JsonParse, RefusesNumbersBeyondTheRangeOfADouble) {
  for (const char* text : {"1e400", "-1e400", "1.7976931348623159e308", "[1,{\"a\":2e308}]"}) {
    auto r = parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().kind, JsonError::Kind::kSyntax);
    EXPECT_NE(r.error().message.find("number out of range at offset"), std::string::npos) << r.error().message;
  }
}

TEST(JsonWrite, CanonicalNumbersAndEscapes) {
  struct Case {
    boost::json::value value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5e-7, "-2.5e-07"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::int64_t{-3}, "-3"},
      {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
      {"q\"\\\n\x01/é", "\"q\\\"\\\\\\n\\u0001/é\""},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.value), c.text);
  // A float read back stays a float.
  EXPECT_EQ(write(*parse("[1.0,2e0,3]")), "[1.0,2.0,3]");
}

}  // namespace
}  // namespace ruk::json
