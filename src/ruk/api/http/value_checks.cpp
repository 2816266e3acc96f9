#include "ruk/api/http/value_checks.hpp"

#include <algorithm>
#include <memory>

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/api/http/validation.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk::api {

namespace {

constexpr std::size_t kSecretMaxBytes = 8192;

// Signs a throw-away RS256 token with the key, proving that it is a usable RSA private key.
bool signs_github_app_token(std::string_view pem, std::uint64_t app_id, Instant now) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                          &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;
  const std::int64_t t = now.unix_seconds();
  std::string signing_input = base64url_encode(std::string_view(R"({"typ":"JWT","alg":"RS256"})")) + "." +
                              base64url_encode(fmt::format(R"({{"iat":{},"exp":{},"iss":"{}"}})", t - 60, t + 540, app_id));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(signing_input.data());
  if (EVP_DigestSign(ctx.get(), nullptr, &length, data, signing_input.size()) != 1) return false;
  std::string signature(length, '\0');
  return EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                        signing_input.size()) == 1;
}

}  // namespace

Result<void, ApiError> check_secret_text(std::string_view field, std::string_view value) {
  if (trim_unicode_whitespace(value).empty()) return fail(required_error(field));
  if (value.size() > kSecretMaxBytes) return fail(too_long_error(field, kSecretMaxBytes));
  if (has_control_characters(value)) {
    return fail(validation_error(std::string(field), "control_characters",
                                 "the value can't contain control characters or line breaks"));
  }
  return {};
}

Result<std::string, ApiError> normalise_connection_secret(const ConnectionAuth& auth, std::string_view value,
                                                          const std::optional<std::string>& client_id, Instant now) {
  const bool client_credentials = auth.kind == ConnectionAuthKind::kOauth2ClientCredentials;
  if (auth.kind == ConnectionAuthKind::kGithubApp && !client_id) {
    auto trimmed = trim_unicode_whitespace(value);
    if (!signs_github_app_token(trimmed, auth.github_app_id, now)) {
      return fail(validation_error("value", "invalid_private_key",
                                   "the value must be the GitHub App's private key, the whole .pem file"));
    }
    return std::string(trimmed);
  }
  if (!client_id && client_credentials) return fail(required_error("client_id"));
  if (!client_id) {
    auto checked = check_secret_text("value", value);
    if (!checked) return fail(std::move(checked).error());
    return std::string(value);
  }
  if (!client_credentials) {
    return fail(validation_error("client_id", "not_allowed", "only an oauth2_client_credentials connection takes a client id"));
  }
  if (auto v = check_secret_text("value", value); !v) return fail(std::move(v).error());
  if (auto c = check_secret_text("client_id", *client_id); !c) return fail(std::move(c).error());
  boost::json::object stored;
  stored["client_id"] = *client_id;
  stored["client_secret"] = std::string(value);
  return ruk::json::write(stored);
}

ApiError value_kind_changed_error(std::string_view connection_name) {
  return new_api_error(409, "value_kind_changed",
                       fmt::format("connection `{}`'s auth changed between one secret and client credentials; set its value again",
                                   connection_name));
}

Result<OptionalTextChange, ApiError> optional_short_text(const std::optional<std::string>& text, std::size_t max_chars,
                                                         std::string_view field) {
  if (!text) return OptionalTextChange{NotGiven{}};
  auto trimmed = trim_unicode_whitespace(*text);
  if (trimmed.empty()) return OptionalTextChange{ClearText{}};
  if (count_code_points(trimmed) > max_chars) return fail(too_long_error(field, max_chars));
  return OptionalTextChange{std::string(trimmed)};
}

Result<std::vector<std::string>, ApiError> normalise_user_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  for (const auto& raw : ids) {
    std::string id(trim_unicode_whitespace(raw));
    if (id.empty() || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    if (kept.size() == 50) return fail(too_many_entries_error("user_ids", 50));
    kept.push_back(std::move(id));
  }
  if (kept.empty()) return fail(required_error("user_ids"));
  return kept;
}

Result<std::string, ApiError> channel_purpose(std::string_view text) {
  auto trimmed = trim_unicode_whitespace(text);
  if (count_code_points(trimmed) > 1000) return fail(too_long_error("purpose", 1000));
  return std::string(trimmed);
}

Result<void, ApiError> check_presence_client_id(std::string_view text) {
  const bool ok = !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (ok) return {};
  return fail(validation_error("client_id", "invalid_format", "client_id must be 1 to 64 letters, digits, `-` or `_`"));
}

std::vector<std::string> email_name_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.' && text[i] != '_' && text[i] != '-') continue;
    if (i > start) words.push_back(capitalise_first(text.substr(start, i - start)));
    start = i + 1;
  }
  return words;
}

}  // namespace ruk::api
