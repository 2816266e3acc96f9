#include "ruk/shell/provider_settings.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <fstream>
#include <sstream>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/shell/secret_store.hpp"

namespace ruk::shell {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_anthropic(const boost::json::value& provider) {
  if (provider.is_string()) return provider.as_string() == "anthropic";
  if (!provider.is_object()) return false;
  const auto& object = provider.as_object();
  return object.size() == 1 && object.contains("anthropic") && object.at("anthropic").is_null();
}

}  // namespace

std::optional<std::string> validate_base_url(std::string_view text) {
  std::string_view trimmed = trim_unicode_whitespace(text);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  auto url = boost::urls::parse_absolute_uri(trimmed);
  if (!url) return std::nullopt;
  const std::string scheme = ascii_lower(url->scheme());
  if (!url->has_authority() || url->has_userinfo() || url->has_query() || url->has_fragment()) return std::nullopt;
  const std::string host = ascii_lower(url->encoded_host());
  if (scheme == "https") {
    if (host.empty()) return std::nullopt;
  } else if (scheme == "http") {
    if (host != "localhost" && host != "127.0.0.1") return std::nullopt;
  } else {
    return std::nullopt;
  }
  return std::string(trimmed);
}

std::optional<ProviderSettings> parse_provider_settings(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& object = parsed->as_object();
  const auto* provider = object.if_contains("provider");
  const auto* base_url = object.if_contains("base_url");
  if (!provider || !base_url || !base_url->is_string() || !is_anthropic(*provider)) return std::nullopt;
  return ProviderSettings{"anthropic", std::string(base_url->as_string())};
}

ProviderSettings read_provider_settings(const std::filesystem::path& settings_file) {
  std::ifstream file(settings_file, std::ios::binary);
  if (!file) return {};
  std::ostringstream content;
  content << file.rdbuf();
  if (!file && !file.eof()) return {};
  const std::string text = content.str();
  if (!is_valid_utf8(text)) return {};
  auto settings = parse_provider_settings(text);
  if (!settings) return {};
  auto base_url = validate_base_url(settings->base_url);
  if (!base_url) return {};
  settings->base_url = std::move(*base_url);
  return *settings;
}

std::string provider_settings_text(const ProviderSettings& settings) {
  std::string out = "{\n  \"provider\": ";
  json::write_string(out, settings.provider);
  out += ",\n  \"base_url\": ";
  json::write_string(out, settings.base_url);
  out += "\n}";
  return out;
}

std::string model_key_account(const ProviderSettings& settings) {
  return "model-provider-key " + settings.provider + " " + settings.base_url;
}

Result<std::optional<std::string>, std::string> read_model_key(SecretStore& secrets, const ProviderSettings& settings) {
  return secrets.get_secret(model_key_account(settings));
}

}  // namespace ruk::shell
