#include "ruk/index/index_registry.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>

#include <unistd.h>

#include "ruk/base/private_files.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::index {

namespace {

constexpr std::string_view kSchemaDir = "schema-2";
constexpr std::string_view kCurrentFile = "current";

IndexError io_error(const std::filesystem::path& path, const std::error_code& ec) {
  return IndexError::file_system(path.string() + ": " + ec.message());
}

// The names of a directory's entries (those that are valid UTF-8).
Result<std::vector<std::string>, IndexError> list_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return fail(io_error(dir, ec));
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_valid_utf8(name)) names.push_back(std::move(name));
  }
  if (ec) return fail(io_error(dir, ec));
  return names;
}

Result<void, IndexError> remove_tree(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return fail(io_error(path, ec));
  return {};
}

// The generation named in `current`, or none when the file does not exist.
Result<std::optional<std::string>, IndexError> read_current(const std::filesystem::path& org_dir) {
  const auto path = org_dir / kCurrentFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (ec) return fail(io_error(path, ec));
    return std::optional<std::string>();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(IndexError::file_system(path.string() + ": can't be read"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(IndexError::file_system(path.string() + ": can't be read"));
  if (!is_valid_utf8(text)) return fail(IndexError::file_system(path.string() + ": not UTF-8"));
  std::string name(trim_unicode_whitespace(text));
  // Only a generation's name is joined to the organisation's directory: anything else could
  // lead out of it.
  if (!parse_generation(name)) return fail(IndexError::file_system(path.string() + ": names no generation"));
  return std::optional<std::string>(std::move(name));
}

}  // namespace

Result<void, IndexError> validate_organisation_id(std::string_view organisation_id) {
  const bool valid = !organisation_id.empty() && organisation_id.size() <= 128 &&
                     std::all_of(organisation_id.begin(), organisation_id.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                              c == '_';
                     });
  if (!valid) return fail(IndexError::invalid_id(std::string(organisation_id)));
  return {};
}

std::filesystem::path organisation_dir(const std::filesystem::path& root, std::string_view organisation_id) {
  return root / "orgs" / std::string(organisation_id);
}

std::optional<std::uint64_t> parse_generation(std::string_view name) {
  if (name.size() < 2 || name.front() != 'g') return std::nullopt;
  name.remove_prefix(1);
  if (name.front() == '+') name.remove_prefix(1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (ec != std::errc{} || end != name.data() + name.size()) return std::nullopt;
  return value;
}

Result<void, IndexError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = path;
  temporary.replace_extension("tmp");
  const int fd = open_private_file(temporary);
  if (fd < 0) return fail(io_error(temporary, last_system_error()));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto ec = last_system_error();
      ::close(fd);
      return fail(io_error(temporary, ec));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const auto ec = last_system_error();
    ::close(fd);
    return fail(io_error(temporary, ec));
  }
  if (::close(fd) != 0) return fail(io_error(temporary, last_system_error()));
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) return fail(io_error(path, ec));
  if (auto synced = sync_directory(path.parent_path())) return fail(io_error(path.parent_path(), synced));
  return {};
}

Result<void, IndexError> write_checkpoint(const std::filesystem::path& root, std::uint64_t value) {
  return write_file_atomically(root / "checkpoint", std::to_string(value));
}

Result<std::shared_ptr<IndexRegistry>, IndexError> open_index_registry(const std::filesystem::path& search_dir) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(search_dir, ec);
  if (ec) return fail(io_error(search_dir, ec));
  if (exists) {
    for (const auto& name : RUK_TRY(list_names(search_dir))) {
      const bool old_layout = (name.starts_with("schema-") && name != kSchemaDir) || name == "orgs" || name == "checkpoint";
      if (old_layout) RUK_CHECK(remove_tree(search_dir / name));
    }
  }
  const auto root = search_dir / kSchemaDir;
  if (auto created = create_private_directories(root / "orgs")) return fail(io_error(root / "orgs", created));
  return std::make_shared<IndexRegistry>(root);
}

Result<std::shared_ptr<OrgIndex>, IndexError> IndexRegistry::organisation_index(std::string_view organisation_id) {
  RUK_CHECK(validate_organisation_id(organisation_id));
  // Held throughout, so an organisation's index is never opened twice.
  std::lock_guard lock(mutex_);
  if (auto found = indexes_.find(std::string(organisation_id)); found != indexes_.end()) return found->second;
  const auto org_dir = organisation_dir(root_, organisation_id);
  auto name = RUK_TRY(read_current(org_dir));
  if (!name) {
    name = "g1";
    if (auto created = create_private_directories(org_dir / *name)) return fail(io_error(org_dir / *name, created));
    RUK_CHECK(write_file_atomically(org_dir / kCurrentFile, *name));
  }
  auto index = RUK_TRY(open_generation(org_dir / *name));
  indexes_.emplace(std::string(organisation_id), index);
  return index;
}

Result<void, IndexError> IndexRegistry::close_idle_writers() {
  std::vector<std::shared_ptr<OrgIndex>> entries;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, index] : indexes_) entries.push_back(index);
  }
  std::vector<std::pair<std::uint64_t, std::shared_ptr<OrgIndex>>> open;
  for (auto& index : entries)
    if (index->writer_open()) open.emplace_back(index->last_write(), std::move(index));
  if (open.size() <= kMaxOpenWriters) return {};
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i + kMaxOpenWriters < open.size(); ++i) RUK_CHECK(open[i].second->close_writer());
  return {};
}

void IndexRegistry::replace(const std::string& organisation_id, std::shared_ptr<OrgIndex> index) {
  std::lock_guard lock(mutex_);
  indexes_[organisation_id] = std::move(index);
}

Result<NewGeneration, IndexError> begin_generation(const IndexRegistry& registry, std::string_view organisation_id) {
  RUK_CHECK(validate_organisation_id(organisation_id));
  const auto org_dir = organisation_dir(registry.root(), organisation_id);
  if (auto created = create_private_directories(org_dir)) return fail(io_error(org_dir, created));
  std::uint64_t highest = 0;
  for (const auto& name : RUK_TRY(list_names(org_dir)))
    if (auto number = parse_generation(name)) highest = std::max(highest, *number);
  if (highest == UINT64_MAX) return fail(IndexError::file_system(org_dir.string() + ": no generation number left"));
  NewGeneration generation{std::string(organisation_id), "g" + std::to_string(highest + 1), nullptr};
  generation.index = RUK_TRY(open_generation(org_dir / generation.name, WriterMode::kBulk));
  return generation;
}

Result<void, IndexError> switch_generation(IndexRegistry& registry, const NewGeneration& generation) {
  RUK_CHECK(generation.index->close_writer());
  const auto org_dir = organisation_dir(registry.root(), generation.organisation_id);
  RUK_CHECK(write_file_atomically(org_dir / kCurrentFile, generation.name));
  registry.replace(generation.organisation_id, generation.index);
  for (const auto& name : RUK_TRY(list_names(org_dir)))
    if (name != generation.name && parse_generation(name)) RUK_CHECK(remove_tree(org_dir / name));
  return {};
}

}  // namespace ruk::index
