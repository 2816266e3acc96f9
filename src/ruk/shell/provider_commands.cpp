#include "ruk/shell/provider_commands.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ruk/base/private_files.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/local/model_client_slot.hpp"
#include "ruk/shell/local_state.hpp"
#include "ruk/shell/secret_store.hpp"

namespace ruk::shell {

namespace {

// The temporary file beside the settings file: its "json" extension becomes "json.tmp".
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
  auto temporary = file;
  temporary.replace_extension(file.extension().string() + ".tmp");
  return temporary;
}

std::error_code write_settings_file(const std::filesystem::path& file, const std::string& content) {
  if (file.has_parent_path()) {
    if (auto ec = create_private_directories(file.parent_path())) return ec;
  }
  const auto temporary = temporary_beside(file);
  const int fd = open_private_file(temporary);
  if (fd < 0) return last_system_error();
  std::string_view rest = content;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto ec = last_system_error();
      ::close(fd);
      return ec;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return last_system_error();
  if (::rename(temporary.c_str(), file.c_str()) != 0) return last_system_error();
  return {};
}

std::string last_characters(const std::string& key, std::size_t n) {
  const std::size_t count = count_code_points(key);
  if (count <= n) return key;
  std::size_t skip = count - n, at = 0;
  while (skip > 0) {
    ++at;
    while (at < key.size() && (static_cast<unsigned char>(key[at]) & 0xC0) == 0x80) ++at;
    --skip;
  }
  return key.substr(at);
}

// The status of GET {base}/v1/models with the key, or none when no answer came.
std::optional<long> probe_models(const ProviderSettings& settings, const std::string& key,
                                 std::chrono::milliseconds timeout) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  const std::string url = settings.base_url + "/v1/models";
  std::string key_header = "x-api-key: " + key;
  curl_slist* headers = curl_slist_append(nullptr, key_header.c_str());
  headers = curl_slist_append(headers, "anthropic-version: 2023-06-01");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The body is not wanted: stop at the head.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t, void*) -> size_t { return 0; });
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  explicit_bzero(key_header.data(), key_header.size());
  // Stopping the body write after the head counts as an answer.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && status != 0)) return std::nullopt;
  return status;
}

boost::json::object refusal(std::string_view reason) { return {{"ok", false}, {"reason", reason}}; }

}  // namespace

boost::json::object to_json(const ProviderSettingsView& view) {
  boost::json::object key;
  key["set"] = view.key_set;
  if (view.key_last4)
    key["last4"] = *view.key_last4;
  else
    key["last4"] = nullptr;
  boost::json::object o;
  o["provider"] = view.provider;
  o["base_url"] = view.base_url;
  o["default_base_url"] = kDefaultBaseUrl;
  o["key"] = std::move(key);
  o["keychain_available"] = view.keychain_available;
  return o;
}

ProviderSettingsView provider_settings_view(LocalState& local) {
  const ProviderSettings settings = read_provider_settings(local.paths().settings_file);
  ProviderSettingsView view{settings.provider, settings.base_url, std::string(kDefaultBaseUrl), false, std::nullopt,
                            true};
  auto key = read_model_key(local.secrets(), settings);
  if (!key) {
    view.keychain_available = false;
  } else if (*key) {
    view.key_set = true;
    view.key_last4 = last_characters(**key, 4);
  }
  return view;
}

void refresh_model_client(LocalState& local) {
  auto organisation = local.started();
  if (!organisation) return;
  local::install_model_client(organisation->jobs(), *organisation->model_client(), local.build_model_client());
}

Result<ProviderSettingsView, std::string> local_settings_set(LocalState& local, const ProviderSettings& settings) {
  auto base_url = validate_base_url(settings.base_url);
  if (!base_url) return fail(std::string("invalid_base_url"));
  std::lock_guard lock(local.settings_lock());
  const ProviderSettings current = read_provider_settings(local.paths().settings_file);
  if (*base_url != current.base_url) {
    const ProviderSettings changed{"anthropic", *base_url};
    if (auto ec = write_settings_file(local.paths().settings_file, provider_settings_text(changed)))
      return fail("saving the settings failed: " + ec.message());
    // The key belonged to the old base URL: it has to be entered again for the new one.
    if (auto deleted = local.secrets().delete_secret(model_key_account(current)); !deleted)
      fmt::print(stderr, "deleting the previous model key failed: {}\n", deleted.error());
    refresh_model_client(local);
  }
  return provider_settings_view(local);
}

Result<ProviderSettingsView, std::string> local_provider_key_set(LocalState& local,
                                                                const std::optional<std::string>& key) {
  std::lock_guard lock(local.settings_lock());
  const std::string account = model_key_account(read_provider_settings(local.paths().settings_file));
  Result<void, std::string> changed;
  if (!key) {
    changed = local.secrets().delete_secret(account);
  } else {
    const std::string_view trimmed = trim_unicode_whitespace(*key);
    if (trimmed.empty()) return fail(std::string("invalid_key"));
    changed = local.secrets().set_secret(account, trimmed);
  }
  if (!changed) return fail(std::string("keychain_unavailable"));
  refresh_model_client(local);
  return provider_settings_view(local);
}

boost::json::object local_provider_test(LocalState& local, std::chrono::milliseconds timeout) {
  const ProviderSettings settings = read_provider_settings(local.paths().settings_file);
  auto key = read_model_key(local.secrets(), settings);
  if (!key || !*key) return refusal("no_key");
  const auto status = probe_models(settings, **key, timeout);
  if (!status) return refusal("unreachable");
  if (*status >= 200 && *status <= 299) return {{"ok", true}};
  if (*status == 401 || *status == 403) return refusal("unauthorized");
  return refusal("rejected");
}

}  // namespace ruk::shell
