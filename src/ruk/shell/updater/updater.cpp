#include "ruk/shell/updater/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <cstring>
#include <mutex>

#include "ruk/api/http/rejections.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/private_files.hpp"
#include "ruk/shell/app_context.hpp"

namespace ruk::shell::updater {

namespace {

bool is_https(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed && parsed->scheme() == "https" && !parsed->encoded_host().empty();
}

std::optional<std::string> text_field(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

struct Fetched {
  long status = 0;
  std::string body;
};

struct Download {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t n = size * count;
  if (download->body->size() + n > download->limit) {
    download->too_large = true;
    return 0;
  }
  download->body->append(data, n);
  return n;
}

// One GET over HTTPS (redirects too); the body is capped.
Result<Fetched, std::string> https_get(const std::string& url, const UpdaterConfig& config, std::size_t limit,
                                       std::optional<std::chrono::seconds> timeout) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail(std::string("the HTTP client could not be made"));
  Fetched fetched;
  Download download{&fetched.body, limit};
  const std::string agent = "ruk/" + std::string(app_version());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(config.connect_timeout.count()));
  if (timeout) curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout->count()));
  // A download may be long, but never stalls: under 1 byte a second for a minute ends it.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  if (config.ca_file) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, config.ca_file->c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &download);
  const CURLcode code = curl_easy_perform(curl.get());
  if (download.too_large) return fail("the answer of " + url + " is larger than " + std::to_string(limit) + " bytes");
  if (code != CURLE_OK) return fail("error sending request for url (" + url + "): " + curl_easy_strerror(code));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &fetched.status);
  return fetched;
}

std::string status_text(long status) {
  const auto reason = api::status_reason_phrase(static_cast<std::uint16_t>(status));
  if (reason.empty() || reason == "error") return std::to_string(status);
  return std::to_string(status) + " " + std::string(reason);
}

}  // namespace

Result<Update, std::string> parse_update_manifest(std::string_view json, std::string_view platform) {
  auto parsed = json::parse(json);
  if (!parsed || !parsed->is_object()) return fail(std::string("the update manifest is not a JSON object"));
  const auto& manifest = parsed->as_object();
  Update update;
  auto version = text_field(manifest, "version");
  if (!version) return fail(std::string("the `version` field was not set on the updater response"));
  // A leading "v" is tolerated, as release tags often carry one.
  update.version = version->starts_with('v') ? version->substr(1) : *version;
  if (!parse_semantic_version(update.version)) return fail("the offered version " + *version + " is not a semantic version");
  update.notes = text_field(manifest, "notes");
  update.pub_date = text_field(manifest, "pub_date");

  const boost::json::object* source = &manifest;
  if (const auto* platforms = manifest.if_contains("platforms"); platforms && platforms->is_object()) {
    const auto* entry = platforms->as_object().if_contains(platform);
    if (!entry || !entry->is_object())
      return fail("the platform `" + std::string(platform) + "` was not found on the updater response");
    source = &entry->as_object();
  }
  auto url = text_field(*source, "url");
  if (!url) return fail(std::string("the `url` field was not set on the updater response"));
  auto signature = text_field(*source, "signature");
  if (!signature) return fail(std::string("the `signature` field was not set on the updater response"));
  update.url = std::move(*url);
  update.signature = std::move(*signature);
  return update;
}

Result<std::shared_ptr<HttpsUpdater>, std::string> HttpsUpdater::build(UpdaterConfig config) {
  std::string host = config.host;
  while (host.ends_with('/')) host.pop_back();
  std::string manifest_url = host + std::string(kManifestPath);
  if (!is_https(manifest_url)) return fail(std::string("the update endpoint must use HTTPS"));
  if (config.public_key.empty()) return fail(std::string("this build has no update public key"));
  auto key = RUK_TRY(parse_minisign_public_key(config.public_key));
  if (!parse_semantic_version(config.current_version))
    return fail("the running version " + config.current_version + " is not a semantic version");
  return std::shared_ptr<HttpsUpdater>(new HttpsUpdater(std::move(config), key, std::move(manifest_url)));
}

Result<std::optional<Update>, std::string> HttpsUpdater::check() {
  auto fetched = RUK_TRY(https_get(manifest_url_, config_, config_.max_manifest_bytes, config_.manifest_timeout));
  if (fetched.status == 204) return std::optional<Update>();
  if (fetched.status < 200 || fetched.status > 299)
    return fail("the update server answered with status: " + status_text(fetched.status));
  auto update = RUK_TRY(parse_update_manifest(fetched.body, config_.platform));
  const auto offered = parse_semantic_version(update.version);
  const auto running = parse_semantic_version(config_.current_version);
  if (compare_versions(*offered, *running) <= 0) return std::optional<Update>();
  return std::optional<Update>(std::move(update));
}

Result<std::string, std::string> HttpsUpdater::download(const Update& update) {
  if (!is_https(update.url)) return fail(std::string("the update's download address must use HTTPS"));
  auto fetched = RUK_TRY(https_get(update.url, config_, config_.max_download_bytes, std::nullopt));
  if (fetched.status < 200 || fetched.status > 299)
    return fail("Download request failed with status: " + status_text(fetched.status));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fetched.body.data());
  RUK_CHECK(verify_minisign(key_, update.signature, std::span(bytes, fetched.body.size())));
  return std::move(fetched.body);
}

Result<void, std::string> HttpsUpdater::install(std::string_view file) { return replace_executable(config_.target, file); }

Result<void, std::string> replace_executable(const std::filesystem::path& target, std::string_view file) {
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  std::string temporary = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fail("installing the update failed: " + std::string(std::strerror(errno)));
  auto failed = [&](std::string_view step) -> Result<void, std::string> {
    const std::string cause = std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail("installing the update failed: " + std::string(step) + ": " + cause);
  };
  if (::fchmod(fd, 0755) != 0) return failed("making the file executable");
  for (std::size_t at = 0; at < file.size();) {
    const ssize_t n = ::write(fd, file.data() + at, file.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("writing the file");
    at += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return failed("syncing the file");
  if (::close(fd) != 0) {
    const std::string cause = std::strerror(errno);
    ::unlink(temporary.c_str());
    return fail("installing the update failed: closing the file: " + cause);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string cause = std::strerror(errno);
    ::unlink(temporary.c_str());
    return fail("installing the update failed: replacing the program: " + cause);
  }
  (void)sync_directory(dir);
  return {};
}

}  // namespace ruk::shell::updater
