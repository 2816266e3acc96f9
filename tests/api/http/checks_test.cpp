// Input validation, conditional requests and the shared request value checks.
#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "ruk/api/http/validation.hpp"
#include "ruk/api/http/value_checks.hpp"

namespace ruk::api {
namespace {

TEST(Validation, TextLength) {
  EXPECT_EQ(*validate_text_length("name", "  hello  ", 5), "hello");
  EXPECT_EQ(validate_text_length("name", "   ", 5).error().reason, "required");
  auto long_text = validate_text_length("name", "abcdef", 5);
  EXPECT_EQ(long_text.error().message, "name must be at most 5 characters");
  EXPECT_EQ(long_text.error().details->at("max"), 5);
  EXPECT_TRUE(validate_text_length("name", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 5));
  EXPECT_EQ(*validate_text_length("name", "\xC2\xA0" "x\xE3\x80\x80", 5), "x");  // NBSP and ideographic space trimmed
  for (const char* t : {"a\nb", "a\tb", "a\xC2\x85" "b"}) {
    EXPECT_TRUE(validate_text_length("name", t, 10));
    EXPECT_EQ(validate_text_field("name", t, 10).error().reason, "control_characters") << t;
  }
}

TEST(Validation, Email) {
  auto ok = validate_email(" Mary.Jane@Example.ORG ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->address, "Mary.Jane@Example.ORG");
  EXPECT_EQ(ok->lower, "mary.jane@example.org");
  EXPECT_EQ(validate_email("\xC3\x89MILE@x.fr")->lower, "\xC3\xA9mile@x.fr");
  EXPECT_TRUE(validate_email("a@example.org."));
  for (std::string bad : std::vector<std::string>{"@x.org", "a@xorg", "a@.x.org", "a@b@x.org", "a b@x.org", "a/b@x.org", "", "a@",
                          std::string(250, 'a') + "@x.org"}) {
    auto r = validate_email(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "email is not a valid address");
    EXPECT_EQ(r.error().field, "email");
  }
}

TEST(Validation, LabelsAndSizeNames) {
  for (const char* good : {"a", "build-2"}) EXPECT_TRUE(is_dns_label(good)) << good;
  for (std::string bad : std::vector<std::string>{"-a", "a-", "A", "2a", "", std::string(64, 'a')}) EXPECT_FALSE(is_dns_label(bad)) << bad;
  EXPECT_TRUE(is_size_name("large-2"));
  EXPECT_FALSE(is_size_name("Large"));
  EXPECT_EQ(size_name_refusal("X\""), R"("X\"" is not a size name (^[a-z][a-z0-9-]{0,15}$))");
}

TEST(Validation, IfMatchAndLastEventId) {
  EXPECT_EQ(etag_header_value(42), "\"r42\"");
  for (const char* h : {"\"r7\"", "W/\"r7\"", "r7", "*", " \"r7\" "}) EXPECT_TRUE(if_match_satisfied(std::string(h), 7)) << h;
  EXPECT_FALSE(if_match_satisfied(std::string("\"7\""), 7));
  EXPECT_TRUE(if_match_satisfied(std::string("\"r-3\""), -3));
  EXPECT_TRUE(if_match_satisfied(std::nullopt, 7));
  EXPECT_EQ(if_match_header(Headers{{"if-match", "caf\xC3\xA9"}}), std::nullopt);

  EXPECT_EQ(*last_event_id_from_headers({}), 0u);
  EXPECT_EQ(*last_event_id_from_headers(Headers{{"Last-Event-ID", "42"}}), 42u);
  EXPECT_EQ(*last_event_id_from_headers(Headers{{"last-event-id", " +42 "}}), 42u);
  EXPECT_EQ(*last_event_id_from_headers(Headers{{"last-event-id", "18446744073709551615"}}), UINT64_MAX);
  for (const char* bad : {"", "abc", "+", "-", "-1", "18446744073709551616", "4 2", "\xC3\xA9"}) {
    auto r = last_event_id_from_headers(Headers{{"last-event-id", bad}});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "Last-Event-ID must be an event id from this stream");
    EXPECT_FALSE(r.error().field);
  }
}

std::string fresh_rsa_pem() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

TEST(ValueChecks, ConnectionSecrets) {
  const ConnectionAuth bearer{ConnectionAuthKind::kBearer, 0};
  const ConnectionAuth client{ConnectionAuthKind::kOauth2ClientCredentials, 0};
  const ConnectionAuth github{ConnectionAuthKind::kGithubApp, 12345};
  EXPECT_EQ(normalise_connection_secret(bearer, "   ", std::nullopt).error().reason, "required");
  EXPECT_TRUE(normalise_connection_secret(bearer, std::string(8192, 'a'), std::nullopt));
  std::string two_byte;
  for (int i = 0; i < 4097; ++i) two_byte += "\xC3\xA9";
  auto too_long = normalise_connection_secret(bearer, two_byte, std::nullopt);
  EXPECT_EQ(too_long.error().reason, "too_long");
  EXPECT_EQ(too_long.error().message, "value must be at most 8192 characters");
  EXPECT_EQ(normalise_connection_secret(bearer, "secret\n", std::nullopt).error().message,
            "the value can't contain control characters or line breaks");
  EXPECT_EQ(*normalise_connection_secret(bearer, " s ", std::nullopt), " s ");
  EXPECT_EQ(normalise_connection_secret(bearer, "s", std::string("id")).error().reason, "not_allowed");
  EXPECT_EQ(normalise_connection_secret(client, "s", std::nullopt).error().field, "client_id");
  EXPECT_EQ(*normalise_connection_secret(client, " sec ", std::string(" id ")), R"({"client_id":" id ","client_secret":" sec "})");
  EXPECT_EQ(normalise_connection_secret(client, "bad\n", std::string("bad\n")).error().field, "value");

  const std::string pem = fresh_rsa_pem();
  EXPECT_EQ(*normalise_connection_secret(github, pem + "\n\n", std::nullopt), pem.substr(0, pem.size() - 1));
  EXPECT_EQ(normalise_connection_secret(github, "not a key", std::nullopt).error().reason, "invalid_private_key");
  EXPECT_EQ(value_kind_changed_error("crm").message,
            "connection `crm`'s auth changed between one secret and client credentials; set its value again");
}

TEST(ValueChecks, ShortTextsIdsPurposeAndClientIds) {
  EXPECT_TRUE(std::holds_alternative<NotGiven>(*optional_short_text(std::nullopt, 80, "title")));
  EXPECT_TRUE(std::holds_alternative<ClearText>(*optional_short_text(std::string("   "), 80, "title")));
  EXPECT_EQ(std::get<std::string>(*optional_short_text(std::string(80, 'x'), 80, "title")).size(), 80u);
  EXPECT_EQ(optional_short_text(std::string(81, 'x'), 80, "title").error().message, "title must be at most 80 characters");

  std::vector<std::string> repeated;
  for (int i = 0; i < 60; ++i) repeated.push_back(" u" + std::to_string(i % 10));
  EXPECT_EQ(normalise_user_ids(repeated)->size(), 10u);
  EXPECT_EQ(normalise_user_ids(repeated)->front(), "u0");
  std::vector<std::string> many;
  for (int i = 0; i < 51; ++i) many.push_back("u" + std::to_string(i));
  EXPECT_EQ(normalise_user_ids(many).error().message, "user_ids must have at most 50 entries");
  EXPECT_EQ(normalise_user_ids({"", "  "}).error().reason, "required");

  EXPECT_EQ(*channel_purpose("  "), "");
  EXPECT_EQ(channel_purpose(std::string(1001, 'p')).error().details->at("max"), 1000);

  EXPECT_TRUE(check_presence_client_id("aB3-_x"));
  for (std::string bad : {std::string(65, 'a'), std::string("a.b"), std::string("\xC3\xA9"), std::string()}) {
    EXPECT_EQ(check_presence_client_id(bad).error().message, "client_id must be 1 to 64 letters, digits, `-` or `_`");
  }
}

TEST(ValueChecks, EmailNameWords) {
  EXPECT_EQ(email_name_words("mary-jane.o_neil"), (std::vector<std::string>{"Mary", "Jane", "O", "Neil"}));
  EXPECT_EQ(email_name_words("..a__b--"), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(email_name_words("").empty());
  EXPECT_TRUE(email_name_words(".-_").empty());
  EXPECT_EQ(email_name_words("macDonald"), (std::vector<std::string>{"MacDonald"}));
  EXPECT_EQ(email_name_words("\xC3\x9F" "en"), (std::vector<std::string>{"SSen"}));
}

}  // namespace
}  // namespace ruk::api
