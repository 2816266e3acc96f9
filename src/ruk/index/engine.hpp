// Inside the index: the engine objects of an open index (its writer under the writer lock, a pool
// of readers each moved on lazily to the last commit) and the lease of one reader for a search.
// Internal to the index library.
#pragma once

#include <xapian.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/index/index_error.hpp"
#include "ruk/index/org_index.hpp"

namespace ruk::index {

struct PooledReader {
  std::unique_ptr<Xapian::Database> database;
  std::uint64_t epoch = 0;  // the commit it was last moved on to
};

struct OrgIndexState {
  std::filesystem::path directory;
  WriterMode mode = WriterMode::kLive;

  std::mutex writer_mutex;
  std::optional<Xapian::WritableDatabase> writer;  // under writer_mutex
  std::atomic<std::uint64_t> last_write{0};

  std::mutex readers_mutex;
  std::vector<PooledReader> idle_readers;  // under readers_mutex
  std::uint64_t epoch = 0;                 // under readers_mutex; moves on at every commit

  // A reader of the last commit, from the pool or newly opened.
  [[nodiscard]] Result<PooledReader, IndexError> borrow_reader();
  void return_reader(PooledReader reader);
  // Every reader handed out from now on shows the state committed now.
  void advance_readers();
};

// Translates an engine exception into the engine kind.
[[nodiscard]] IndexError engine_error(const Xapian::Error& error);

// A reader of one index, lent for one search; returned to the pool when dropped.
class Searcher {
 public:
  Searcher(std::shared_ptr<OrgIndexState> state, PooledReader reader)
      : state_(std::move(state)), reader_(std::move(reader)) {}
  Searcher(Searcher&&) = default;
  Searcher& operator=(Searcher&&) = default;
  ~Searcher() {
    if (state_ && reader_.database) state_->return_reader(std::move(reader_));
  }

  [[nodiscard]] Xapian::Database& database() { return *reader_.database; }
  // After the engine discarded the revision being read: move on to the latest commit.
  [[nodiscard]] Result<void, IndexError> reopen();

 private:
  std::shared_ptr<OrgIndexState> state_;
  PooledReader reader_;
};

}  // namespace ruk::index
