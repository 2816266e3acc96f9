// Every organisation's index below the data directory's `search/schema-2`: the registry that
// opens an organisation's current generation once and keeps it open for the run, caps the open
// writers, switches an organisation to a freshly built generation, and writes the small files
// (`current`, `checkpoint`) atomically. Safe from any thread: the registry lock is taken before an
// index's writer lock, never after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/index/index_error.hpp"
#include "ruk/index/org_index.hpp"

namespace ruk::index {

// At most this many writers stay open across the organisations.
inline constexpr std::size_t kMaxOpenWriters = 16;

class IndexRegistry {
 public:
  explicit IndexRegistry(std::filesystem::path root) : root_(std::move(root)) {}

  // `search/schema-2`: holds `checkpoint` and `orgs`.
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  // The organisation's open index: opened (or created empty) on first use, then the same one.
  [[nodiscard]] Result<std::shared_ptr<OrgIndex>, IndexError> organisation_index(std::string_view organisation_id);

  // Commits and closes the writers written longest ago until at most 16 are open.
  [[nodiscard]] Result<void, IndexError> close_idle_writers();

  // Makes `index` the organisation's open index (the previous one lives on with its users).
  void replace(const std::string& organisation_id, std::shared_ptr<OrgIndex> index);

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<OrgIndex>> indexes_;  // under mutex_
};

// Removes the layouts of other versions from `search` (other `schema-*` directories, an old
// `orgs` and `checkpoint`), creates `search/schema-2/orgs` and answers the registry over it.
[[nodiscard]] Result<std::shared_ptr<IndexRegistry>, IndexError> open_index_registry(
    const std::filesystem::path& search_dir);

// 1 to 128 ASCII letters, digits, "-" and "_"; else the invalid id kind.
[[nodiscard]] Result<void, IndexError> validate_organisation_id(std::string_view organisation_id);
[[nodiscard]] std::filesystem::path organisation_dir(const std::filesystem::path& root,
                                                     std::string_view organisation_id);
// "g" and a decimal number (a leading "+" allowed) that fits 64 bits; none for any other name.
[[nodiscard]] std::optional<std::uint64_t> parse_generation(std::string_view name);

// Replaces the file through `<name>.tmp`, flushed, renamed over it, and the directory flushed.
[[nodiscard]] Result<void, IndexError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
// `checkpoint` of the registry root holds the number in decimal, nothing else.
[[nodiscard]] Result<void, IndexError> write_checkpoint(const std::filesystem::path& root, std::uint64_t value);

// A generation being built for an organisation, not yet current.
struct NewGeneration {
  std::string organisation_id;
  std::string name;  // "g" and one more than the highest existing generation
  std::shared_ptr<OrgIndex> index;
};

// Creates the organisation directory when missing and opens its next generation (bulk writer).
[[nodiscard]] Result<NewGeneration, IndexError> begin_generation(const IndexRegistry& registry,
                                                                 std::string_view organisation_id);
// Commits and closes the new generation, names it in `current`, puts it in the registry and
// removes every other generation directory. A failure before `current` is written leaves the
// organisation on its old generation.
[[nodiscard]] Result<void, IndexError> switch_generation(IndexRegistry& registry, const NewGeneration& generation);

}  // namespace ruk::index
