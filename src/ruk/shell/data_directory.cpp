#include "ruk/shell/data_directory.hpp"

namespace ruk::shell {

namespace {
constexpr std::string_view kAppDirectory = "app.quenor.ruk";
}

Result<std::filesystem::path, std::string> resolve_data_dir(const std::optional<std::filesystem::path>& requested,
                                                            const local::EnvLookup& env) {
  if (requested) return std::filesystem::absolute(*requested);
  if (auto dir = env("RUK_DATA_DIR"); dir && !dir->empty()) return std::filesystem::absolute(*dir);
  if (auto data_home = env("XDG_DATA_HOME"); data_home && std::filesystem::path(*data_home).is_absolute())
    return std::filesystem::path(*data_home) / kAppDirectory / "local";
  if (auto home = env("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".local" / "share" / kAppDirectory / "local";
  return fail(std::string("no data directory: set HOME, XDG_DATA_HOME or RUK_DATA_DIR, or pass --data-dir"));
}

}  // namespace ruk::shell
