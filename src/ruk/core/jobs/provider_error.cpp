#include "ruk/core/jobs/provider_error.hpp"

#include <optional>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace ruk::jobs {
namespace {

std::optional<std::string> error_message_of(std::string_view body) {
  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(body, ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  const auto* error = parsed.as_object().if_contains("error");
  if (error == nullptr || !error->is_object()) return std::nullopt;
  const auto* message = error->as_object().if_contains("message");
  if (message == nullptr || !message->is_string()) return std::nullopt;
  return std::string(message->as_string());
}

// The first `limit` code points of UTF-8 text (continuation bytes do not start a character).
std::string first_characters(std::string_view text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (seen == limit) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

bool contains_model(std::string_view message) {
  std::string lower(message);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("model") != std::string::npos;
}

}  // namespace

ProviderErrorKind classify_provider_error(std::uint16_t status, std::string_view body) {
  std::optional<std::string> from_json = error_message_of(body);
  std::string message = from_json ? std::move(*from_json) : first_characters(body, 500);
  using Tag = ProviderErrorKindTag;
  switch (status) {
    case 400:
      if (message.starts_with("prompt is too long")) return {Tag::kContextTooLong, 0, {}};
      return {Tag::kInvalidRequest, 0, std::move(message)};
    case 401:
    case 403:
      return {Tag::kUnauthorized, 0, {}};
    case 404:
      if (contains_model(message)) return {Tag::kModelNotFound, 0, std::move(message)};
      return {Tag::kInvalidRequest, 0, std::move(message)};
    case 413:
      return {Tag::kContextTooLong, 0, {}};
    case 422:
      return {Tag::kInvalidRequest, 0, std::move(message)};
    case 429:
      return {Tag::kRateLimited, 0, {}};
    case 529:
      return {Tag::kOverloaded, 0, {}};
    default:
      return {Tag::kOther, status, std::move(message)};
  }
}

}  // namespace ruk::jobs
