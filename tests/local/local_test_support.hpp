// Support for the Local organisation's tests: a private data directory, an environment of our own,
// raw looks into the database, and a recorder of relayed events that a test can await.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/temp_dir.hpp"
#include "ruk/local/local_organisation.hpp"

namespace ruk::local::testing {

using store::testing::TempDir;

// An environment holding only the given variables.
inline EnvLookup environment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto found = vars.find(std::string(name));
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

// Runs one query on the database file and answers the first column of every row as text.
inline std::vector<std::string> query_column(const std::filesystem::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  sqlite3_exec(
      db, sql.c_str(),
      [](void* rows, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(rows)->push_back(values[0] ? values[0] : "NULL");
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out;
}

// Records the events the relay hands on; a test awaits the ones it expects.
class RecordingConsumer final : public relay::FileScanHandler {
 public:
  Result<void, relay::HandlerError> handle_scan_result(const store::OutboxEvent& row) override {
    {
      std::lock_guard lock(mutex_);
      subjects_.push_back(row.subject);
    }
    seen_.notify_all();
    return {};
  }
  // Waits until an event of the subject arrived (true) or a generous bound passed (false).
  bool await_subject(const std::string& subject) {
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::find(subjects_.begin(), subjects_.end(), subject) != subjects_.end();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::string> subjects_;
};

inline LocalStartOptions options_for(const std::filesystem::path& data_dir, std::string user = "ada") {
  LocalStartOptions options;
  options.data_dir = data_dir;
  options.env = environment({{"USER", std::move(user)}});
  return options;
}

}  // namespace ruk::local::testing
