// One organisation's open index: a complete engine index in one generation directory, with a
// writer opened on the first write and kept open until it is closed, and readers that see what
// was committed up to the last commit of this index (never what is only written). Shared by the
// registry and every caller; safe from any thread. Writes and commits of one index take its
// writer lock; searches take none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/index/index_error.hpp"
#include "ruk/index/search_document.hpp"
#include "ruk/index/vocabulary.hpp"

namespace ruk::index {

struct OrgIndexState;
class Searcher;

// How the writer holds what it was given between commits. kLive keeps every write in memory
// until the next commit, so readers never see half a batch; kBulk lets the engine flush to disk
// as its memory fills, for filling a generation nobody reads yet.
enum class WriterMode : std::uint8_t { kLive, kBulk };

class OrgIndex {
 public:
  explicit OrgIndex(std::shared_ptr<OrgIndexState> state) : state_(std::move(state)) {}

  [[nodiscard]] const std::filesystem::path& directory() const;

  // Replaces any document with the same id. Visible to readers after the next commit.
  [[nodiscard]] Result<void, IndexError> upsert_document(const SearchDocument& document);
  // Deleting an id that is not indexed is no error.
  [[nodiscard]] Result<void, IndexError> delete_document(std::string_view id);
  // Deletes every document whose scope field holds the value.
  [[nodiscard]] Result<void, IndexError> delete_scope(DeleteScope scope, std::string_view value);

  // Commits the writer, if one is open, and moves the readers on to what was committed; the
  // writer stays open.
  [[nodiscard]] Result<void, IndexError> commit_index();
  // Commits and closes the writer, if one is open (the slot is empty afterwards, whatever
  // happens), and moves the readers on.
  [[nodiscard]] Result<void, IndexError> close_writer();

  // The ids of the conversation documents whose scope field holds the value, sorted by bytes, as
  // of the last commit.
  [[nodiscard]] Result<std::vector<std::string>, IndexError> conversation_ids_in_scope(DeleteScope scope,
                                                                                    std::string_view value) const;

  [[nodiscard]] bool writer_open() const;
  // The ticket of the last write to this index (0 when none since it was opened); tickets grow
  // across every index of the process.
  [[nodiscard]] std::uint64_t last_write() const;

  // A consistent view of the last commit, for one search.
  [[nodiscard]] Result<Searcher, IndexError> searcher() const;

 private:
  std::shared_ptr<OrgIndexState> state_;
};

// Opens the index in a generation directory, creating the directory and an empty index when
// there is none. An index recorded with another schema is refused and left as it is.
[[nodiscard]] Result<std::shared_ptr<OrgIndex>, IndexError> open_generation(const std::filesystem::path& directory,
                                                                            WriterMode mode = WriterMode::kLive);

}  // namespace ruk::index
