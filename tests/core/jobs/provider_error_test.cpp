#include "ruk/core/jobs/provider_error.hpp"

#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

using Tag = ProviderErrorKindTag;

std::string error_body(std::string_view message) {
  return std::string(R"({"type":"error","error":{"type":"x","message":")") + std::string(message) + "\"}}";
}

TEST(ProviderError, ClassifiesByStatusAndMessage) {
  struct Case {
    std::uint16_t status;
    std::string body;
    ProviderErrorKind expected;
  };
  const Case cases[] = {
      {400, error_body("prompt is too long: 300000 tokens"), {Tag::kContextTooLong, 0, ""}},
      {400, error_body("Prompt is too long"), {Tag::kInvalidRequest, 0, "Prompt is too long"}},
      {400, error_body("prompt is too lon"), {Tag::kInvalidRequest, 0, "prompt is too lon"}},
      {401, "whatever", {Tag::kUnauthorized, 0, ""}},
      {403, error_body("no"), {Tag::kUnauthorized, 0, ""}},
      {404, error_body("Model x not found"), {Tag::kModelNotFound, 0, "Model x not found"}},
      {404, error_body("no such route"), {Tag::kInvalidRequest, 0, "no such route"}},
      {413, "", {Tag::kContextTooLong, 0, ""}},
      {422, error_body("bad field"), {Tag::kInvalidRequest, 0, "bad field"}},
      {429, error_body("slow down"), {Tag::kRateLimited, 0, ""}},
      {529, "<html>busy</html>", {Tag::kOverloaded, 0, ""}},
      {500, R"({"error":{"message":42}})", {Tag::kOther, 500, R"({"error":{"message":42}})"}},
      {502, R"({"error":"flat"})", {Tag::kOther, 502, R"({"error":"flat"})"}},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_provider_error(c.status, c.body), c.expected) << c.status << c.body;
}

TEST(ProviderError, LongBodiesAreCutToFiveHundredCharacters) {
  std::string html = "<html>";
  for (int i = 0; i < 600; ++i) html += "é";  // two bytes each
  const ProviderErrorKind kind = classify_provider_error(500, html);
  EXPECT_EQ(kind.kind, Tag::kOther);
  EXPECT_EQ(kind.status, 500);
  EXPECT_EQ(kind.message, html.substr(0, 6 + 494 * 2));
}

}  // namespace
}  // namespace ruk::jobs
