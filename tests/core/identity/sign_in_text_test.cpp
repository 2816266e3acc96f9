// Text rules of sign-in: slugs, password length, relying party id, the authenticator-app address
// and callback URLs.
#include "ruk/core/identity/sign_in_text.hpp"

#include <gtest/gtest.h>

#include "ruk/base/unicode_text.hpp"

namespace ruk::identity {
namespace {

TEST(NormaliseSlug, Table) {
  EXPECT_EQ(normalise_slug("  Team-42 \t"), "team-42");
  EXPECT_EQ(normalise_slug(std::string(40, 'a')), std::string(40, 'a'));
  for (const char* bad : {"-team", "team-", "ab", "te am", "tëam", ""}) {
    EXPECT_EQ(normalise_slug(bad).error(), SlugProblem::kInvalid) << bad;
  }
  EXPECT_EQ(normalise_slug(std::string(41, 'a')).error(), SlugProblem::kInvalid);
  EXPECT_EQ(normalise_slug("Admin").error(), SlugProblem::kReserved);
  EXPECT_EQ(normalise_slug("www").error(), SlugProblem::kReserved);
}

TEST(UnicodeText, TrimLowerAndCount) {
  EXPECT_EQ(normalise_identifier("\xe2\x80\x83 Jane@Example.COM\xc2\xa0"), "jane@example.com");
  EXPECT_EQ(unicode_lower("\xc3\x89QUIPE"), "\xc3\xa9quipe");  // ÉQUIPE
  EXPECT_EQ(count_code_points("\xc3\xa9\xc3\xa9"), 2u);
}

TEST(PasswordLength, CountsCharactersNotBytes) {
  EXPECT_EQ(password_length_problem("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), std::nullopt);
  EXPECT_EQ(password_length_problem("1234567"), PasswordLengthProblem::kTooShort);
  EXPECT_EQ(password_length_problem(" 234567 "), std::nullopt);
  EXPECT_EQ(password_length_problem(std::string(128, 'a')), std::nullopt);
  EXPECT_EQ(password_length_problem(std::string(129, 'a')), PasswordLengthProblem::kTooLong);
}

TEST(PasskeyRpId, HostOfThePublicAddress) {
  EXPECT_EQ(passkey_rp_id("https://Ruk.EXAMPLE.com:8443/app/"), "ruk.example.com");
  EXPECT_EQ(passkey_rp_id("http://localhost:1420"), "localhost");
  EXPECT_EQ(passkey_rp_id("not a url"), "localhost");
  EXPECT_EQ(passkey_rp_id(""), "localhost");
}

TEST(Otpauth, RewritesLabelAndIssuerKeepingTheRest) {
  EXPECT_EQ(rewrite_otpauth_uri("otpauth://totp/Provider:jane?secret=ABC&issuer=Provider&digits=6", "Acme Ltd",
                                "jane@example.com"),
            "otpauth://totp/Ruk:jane%40example.com%20%28Acme%20Ltd%29?secret=ABC&digits=6&issuer=Ruk");
  EXPECT_EQ(otpauth_component("a+b c"), "a%2Bb%20c");
  EXPECT_EQ(rewrite_otpauth_uri("otpauth://totp/x?digits=6", "A", "b"), "otpauth://totp/x?digits=6");
  EXPECT_EQ(rewrite_otpauth_uri("not a url", "A", "b"), "not a url");
}

TEST(CallbackCodeAndState, LastValueWinsAndBothAreNeeded) {
  EXPECT_EQ(callback_code_and_state("https://ruk/cb?code=a&state=s&code=b"), (std::pair<std::string, std::string>{"b", "s"}));
  EXPECT_EQ(callback_code_and_state("https://ruk/cb?code=a%2Bb+c&state=s"),
            (std::pair<std::string, std::string>{"a+b c", "s"}));
  EXPECT_EQ(callback_code_and_state("https://ruk/cb?code=a"), std::nullopt);
  EXPECT_EQ(callback_code_and_state("no url"), std::nullopt);
}

}  // namespace
}  // namespace ruk::identity
