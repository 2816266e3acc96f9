#include "ruk/local/search_directory.hpp"

#include "ruk/base/private_files.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::local {

namespace {

constexpr std::string_view kCurrentSchema = "schema-2";

// Another index schema's directory, the unversioned layout's `orgs`, or its `checkpoint` file.
bool is_old_layout(std::string_view name) {
  return (name.starts_with("schema-") && name != kCurrentSchema) || name == "orgs" || name == "checkpoint";
}

}  // namespace

Result<std::filesystem::path, std::string> prepare_search_directory(const std::filesystem::path& data_dir) {
  const auto search = data_dir / "search";
  std::error_code ec;
  std::filesystem::directory_iterator entries(search, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail("listing " + search.string() + ": " + ec.message());
  if (!ec) {
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!is_valid_utf8(name) || !is_old_layout(name)) continue;
      std::error_code removal;
      std::filesystem::remove_all(it->path(), removal);
      if (removal) return fail("removing " + it->path().string() + ": " + removal.message());
    }
    if (ec) return fail("listing " + search.string() + ": " + ec.message());
  }
  const auto orgs = search / kCurrentSchema / "orgs";
  if (auto created = create_private_directories(orgs)) return fail("creating " + orgs.string() + ": " + created.message());
  return orgs;
}

}  // namespace ruk::local
