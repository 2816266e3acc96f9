// The updater: reads the update manifest, decides whether it offers a newer version for this
// platform, downloads the offered file, checks its minisign signature against the configured key,
// and installs it over the executable. `Updater` is the interface the update commands use;
// `HttpsUpdater` is the real one (libcurl, HTTPS only). Safe from any thread; holds no lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/shell/updater/minisign.hpp"

namespace ruk::shell::updater {

inline constexpr std::string_view kManifestPath = "/downloads/latest.json";
inline constexpr std::string_view kPlatform = "linux-x86_64";

// An update the manifest offers.
struct Update {
  std::string version;
  std::string url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// The offered update for the platform (entry of "platforms", else the top-level fields).
[[nodiscard]] Result<Update, std::string> parse_update_manifest(std::string_view json, std::string_view platform);

class Updater {
 public:
  virtual ~Updater() = default;
  // An update newer than the running version, none, or why the check failed.
  [[nodiscard]] virtual Result<std::optional<Update>, std::string> check() = 0;
  // The update's file, only when its signature holds.
  [[nodiscard]] virtual Result<std::string, std::string> download(const Update& update) = 0;
  // Puts the file in place of the executable.
  [[nodiscard]] virtual Result<void, std::string> install(std::string_view file) = 0;
};

struct UpdaterConfig {
  std::string host;  // "https://example.org": the manifest is host + "/downloads/latest.json"
  std::string public_key;  // minisign key file, or its Base64
  std::string current_version;
  std::string platform = std::string(kPlatform);
  std::filesystem::path target;       // the executable an install replaces
  std::optional<std::string> ca_file;  // certificates trusted in place of the system's
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds manifest_timeout{30};
  std::size_t max_manifest_bytes = 1 << 20;
  std::size_t max_download_bytes = std::size_t{512} << 20;
};

class HttpsUpdater final : public Updater {
 public:
  // Refuses a manifest address that is not HTTPS, a missing or malformed key, a bad version.
  [[nodiscard]] static Result<std::shared_ptr<HttpsUpdater>, std::string> build(UpdaterConfig config);

  Result<std::optional<Update>, std::string> check() override;
  Result<std::string, std::string> download(const Update& update) override;
  Result<void, std::string> install(std::string_view file) override;

  [[nodiscard]] const std::string& manifest_url() const { return manifest_url_; }

 private:
  HttpsUpdater(UpdaterConfig config, MinisignPublicKey key, std::string manifest_url)
      : config_(std::move(config)), key_(key), manifest_url_(std::move(manifest_url)) {}

  UpdaterConfig config_;
  MinisignPublicKey key_;
  std::string manifest_url_;
};

// Writes the file beside the target as a temporary file (executable, synced) and renames it over
// the target; nothing is changed when any step fails.
[[nodiscard]] Result<void, std::string> replace_executable(const std::filesystem::path& target, std::string_view file);

}  // namespace ruk::shell::updater
