#include "ruk/core/agent/model_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ruk::agent {
namespace {

using Kind = ModelError::Kind;

// Each HTTP error answer maps to exactly one kind, and the message comes from the body.
TEST(ModelErrorFromResponse, MapsStatusAndBody) {
  struct Case {
    std::uint16_t status;
    std::string body;
    Kind kind;
    std::string message;
  };
  const std::string html = "<html>" + std::string(600, 'x') + "</html>";
  const Case cases[] = {
      {400, R"({"error":{"type":"invalid_request_error","message":"prompt is too long: 300000 tokens"}})",
       Kind::kContextTooLong, ""},
      {400, R"({"error":{"type":"invalid_request_error","message":"Prompt is too long"}})", Kind::kInvalidRequest,
       "Prompt is too long"},
      {400, R"({"error":{"type":"billing_error","message":"x"}})", Kind::kSpendLimit, "x"},
      {400, R"({"error":{"type":"invalid_request_error","message":"Your credit balance is too low"}})",
       Kind::kSpendLimit, "Your credit balance is too low"},
      {401, "", Kind::kAuthFailed, ""},
      {402, R"({"error":{"message":"pay"}})", Kind::kSpendLimit, "pay"},
      {403, R"({"error":{"type":"permission_error","message":"no"}})", Kind::kAuthFailed, ""},
      {403, R"({"error":{"type":"x","message":"Monthly SPEND LIMIT reached"}})", Kind::kSpendLimit,
       "Monthly SPEND LIMIT reached"},
      {404, R"({"error":{"type":"not_found_error","message":"MODEL: claude-x"}})", Kind::kModelUnavailable,
       "MODEL: claude-x"},
      {404, R"({"error":{"type":"not_found_error","message":"no such route"}})", Kind::kInvalidRequest,
       "no such route"},
      {413, "too big", Kind::kContextTooLong, ""},
      {422, R"({"error":{"message":"bad"}})", Kind::kInvalidRequest, "bad"},
      {429, R"({"error":{"type":"rate_limit_error","message":"slow down"}})", Kind::kRateLimited, ""},
      {429, R"({"error":{"type":"billing_error","message":"whatever"}})", Kind::kSpendLimit, "whatever"},
      {529, R"({"error":{"type":"overloaded_error","message":"busy"}})", Kind::kOverloaded, ""},
      {502, html, Kind::kApi, html.substr(0, 500)},
      // JSON without error.message: the raw text is the message.
      {500, R"({"message":"m"})", Kind::kApi, R"({"message":"m"})"},
  };
  for (const auto& c : cases) {
    const ModelError error = model_error_from_response(c.status, c.body);
    EXPECT_EQ(error.kind, c.kind) << c.status << " " << c.body;
    EXPECT_EQ(error.message, c.message) << c.status << " " << c.body;
  }
  EXPECT_EQ(model_error_from_response(502, html).status, 502);
}

TEST(ModelErrorText, TextsAndCodes) {
  struct Case {
    ModelError error;
    std::string text;
    std::string code;
  };
  const Case cases[] = {
      {ModelError::of(Kind::kRateLimited), "rate limited by the model provider", "rate_limited"},
      {ModelError::of(Kind::kOverloaded), "the model provider is overloaded", "overloaded"},
      {ModelError::of(Kind::kInvalidRequest, "m"), "invalid request to the model provider: m",
       "provider_request_rejected"},
      {ModelError::of(Kind::kContextTooLong), "the conversation no longer fits the model's context window",
       "conversation_too_long"},
      {ModelError::of(Kind::kAuthFailed), "model provider authentication failed", "provider_auth_failed"},
      {ModelError::of(Kind::kSpendLimit, "m"), "the model provider's spend or credit limit was reached: m",
       "provider_billing_limit"},
      {ModelError::of(Kind::kModelUnavailable, "m"), "the model isn't available from its provider: m",
       "model_unavailable"},
      {ModelError::api("m", 500), "model provider error 500: m", "upstream_error"},
      {ModelError::network("m"), "network error talking to the model provider: m", "provider_unreachable"},
      {ModelError::stream("m"), "stream error: m", "upstream_error"},
      {ModelError::unavailable("m"), "m", "agent_unavailable"},
      {ModelError::detailed("d", Kind::kAuthFailed), "d", "provider_auth_failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model_error_text(c.error), c.text);
    EXPECT_EQ(provider_error_code(c.error), c.code) << c.text;
  }
  EXPECT_TRUE(is_fatal_model_error_code("provider_request_rejected"));
  EXPECT_FALSE(is_fatal_model_error_code("upstream_error"));
}

// The provider's wording is redacted; the error type is kept only as a plain token.
TEST(DetailedModelError, BuildsTheDetailedText) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::optional<std::string> amzn;
    std::string text;
  };
  const Case cases[] = {
      {401, "", std::nullopt, "anthropic answered 401"},
      {401, R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})", std::nullopt,
       "anthropic answered 401 authentication_error: invalid x-api-key"},
      {400, R"({"error":{"type":"invalid_request_error","message":"bad \"secret words\" for jo@example.com"}})",
       std::nullopt, "anthropic answered 400 invalid_request_error: bad \"[redacted]\" for [email]"},
      {400, R"({"error":{"type":"has space","status":"bad_request"},"detail":[{"msg":"a"},{"msg":"b"}]})",
       std::nullopt, "anthropic answered 400 bad_request: a; b"},
      {404, R"({"code":404,"detail":"model gone"})", std::nullopt, "anthropic answered 404 404: model gone"},
      {403, "  plain text body  ", std::string("AccessDenied:http://x"), "anthropic answered 403 AccessDenied: plain text body"},
      {400, R"([{"error":{"message":"first"}}])", std::nullopt, "anthropic answered 400: first"},
  };
  for (const auto& c : cases) {
    const ModelError base = model_error_from_response(c.status, c.body);
    std::optional<std::string_view> amzn;
    if (c.amzn) amzn = *c.amzn;
    const ModelError detailed = detailed_model_error(base, c.status, amzn, c.body);
    EXPECT_EQ(detailed.kind, Kind::kDetailed);
    EXPECT_EQ(detailed.message, c.text) << c.body;
    EXPECT_EQ(provider_error_code(detailed), provider_error_code(base));
  }
}

TEST(RetryAfter, ReadsSecondsUpToThirty) {
  using std::chrono::milliseconds;
  struct Case {
    std::string value;
    std::optional<milliseconds> delay;
  };
  const Case cases[] = {
      {"3", milliseconds(3000)},   {" 0.5\t", milliseconds(500)}, {"0", milliseconds(0)},
      {"-0", milliseconds(0)},     {"120", milliseconds(30000)},  {"1e300", milliseconds(30000)},
      {"1e400", std::nullopt},     {"-1", std::nullopt},          {"soon", std::nullopt},
      {"inf", std::nullopt},       {"nan", std::nullopt},         {"", std::nullopt},
      {"3\x01", std::nullopt},     {"+2", milliseconds(2000)},
  };
  for (const auto& c : cases) {
    const auto delay = retry_after_delay(c.value);
    ASSERT_EQ(delay.has_value(), c.delay.has_value()) << c.value;
    if (delay) {
      EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*delay), *c.delay) << c.value;
    }
  }
}

TEST(PlainToken, AcceptsOnlyIdentifierCharacters) {
  EXPECT_EQ(plain_token("  rate_limit.error:x-1 "), "rate_limit.error:x-1");
  EXPECT_EQ(plain_token(std::string(128, 'a')), std::string(128, 'a'));
  EXPECT_FALSE(plain_token(std::string(129, 'a')));
  EXPECT_FALSE(plain_token("   "));
  EXPECT_FALSE(plain_token("a b"));
  EXPECT_FALSE(plain_token("é"));
}

}  // namespace
}  // namespace ruk::agent
