// Redaction of outside texts: what is masked, what is kept, and the length bound.
#include <gtest/gtest.h>

#include "ruk/core/telemetry/redact.hpp"

namespace ruk::telemetry {
namespace {

TEST(Redact, Table) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {R"(model "claude-3-5-sonnet" is busy)", R"(model "claude-3-5-sonnet" is busy)"},
      {R"(model "claude-sonnet" is busy)", R"(model "[redacted]" is busy)"},
      {R"(field 'name' is invalid)", R"(field '[redacted]' is invalid)"},
      {R"(key "a:1.b-2" set)", R"(key "[redacted]" set)"},
      {R"(value "unterminated and more)", R"(value "[redacted])"},
      {"don't stop", "don't stop"},
      {R"(say "he said \"x\" ok" end)", R"(say "[redacted]" end)"},
      {"{outer {inner} tail} after", "{[redacted]} after"},
      {"mail mary.jane+tag@mail.example.com.", "mail [email]."},
      {"user@localhost stays", "user@localhost stays"},
      {"from 192.168.10.20.", "from 192.168.10.0."},
      {"version 1.2.3 ok", "version 1.2.3 ok"},
      {"peer 2001:db8:1:2::5 down", "peer 2001:db8:1::/48 down"},
      {"call +49 170 1234567 now", "call +[number] now"},
      {"ref abc1234567890 and 12345", "ref abc1234567890 and 12345"},
      {"card 4111 1111 1111 1111", "card [number]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_text(c.in), c.out) << c.in;
}

TEST(Redact, LengthBound) {
  std::string text(401, 'a');
  EXPECT_EQ(redact_text(text), std::string(400, 'a') + "…");
  EXPECT_EQ(redact_text(std::string(400, 'a')), std::string(400, 'a'));
}

TEST(Redact, Ipv4TokenMasking) {
  std::string out;
  mask_ipv4_token("10.1.2.3..", out);
  EXPECT_EQ(out, "10.1.2.0..");
  out.clear();
  mask_ipv4_token("1.2.3", out);
  EXPECT_EQ(out, "1.2.3");
}

}  // namespace
}  // namespace ruk::telemetry
