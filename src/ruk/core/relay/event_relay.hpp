// The event relay: hands the events that store operations recorded in the outbox to the event
// handler, shard by shard and in id order within a shard, and marks each published; before its
// first pass it backfills the search index once per data directory. A failure ends the pass and
// the row is tried again on the next; only a row the handler refuses as permanently unusable is
// set aside, after a bounded number of passes, so it cannot hold the relay for ever.
// One relay runs on one thread; `run` blocks until the shutdown token fires during a pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::relay {

// Why the handler did not take a row. A transient failure (a busy store, a consumer not ready)
// is retried for as long as it lasts; a permanent one (an undecodable or refused event) would
// fail the same way every time.
struct HandlerError {
  enum class Kind : std::uint8_t { kTransient, kPermanent };
  Kind kind = Kind::kTransient;
  std::string message;

  [[nodiscard]] static HandlerError transient(std::string message) { return {Kind::kTransient, std::move(message)}; }
  [[nodiscard]] static HandlerError permanent(std::string message) { return {Kind::kPermanent, std::move(message)}; }
};

// Receives every relayed outbox row; a row counts as relayed only once this succeeded.
class FileScanHandler {
 public:
  virtual ~FileScanHandler() = default;
  virtual Result<void, HandlerError> handle_scan_result(const store::OutboxEvent& row) = 0;
};

// What the backfill needs of the organisation's search index.
class SearchBackfill {
 public:
  virtual ~SearchBackfill() = default;
  [[nodiscard]] virtual std::filesystem::path search_index_dir() const = 0;
  virtual Result<void, std::string> backfill_organisation_index(const std::string& organisation_id) = 0;
  virtual Result<void, std::string> commit_search_index() = 0;
};

using OrganisationLister =
    std::function<store::StoreResult<store::Page<store::OrganisationRecord>>(const store::PageRequest&)>;

struct BackfillContext {
  std::shared_ptr<SearchBackfill> index;
  OrganisationLister list_organisations;
};

struct RelaySettings {
  std::optional<BackfillContext> backfill;
  std::shared_ptr<store::OutboxStore> outbox;
  std::shared_ptr<FileScanHandler> handler;
  store::Ttl published_retention = std::chrono::seconds{60};
  std::chrono::nanoseconds pause = std::chrono::milliseconds{100};
  std::int32_t shards = 16;
  std::uint64_t batch = 500;
  // Passes in which the handler refused a row as permanent, after which the row is logged and
  // set aside for the rest of this process's life. Transient failures are never counted.
  std::uint32_t max_row_failures = 5;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
};

enum class BackfillOutcome : std::uint8_t {
  kNoIndex,       // no backfill context
  kAlreadyDone,   // the checkpoint holds 1
  kCompleted,     // every organisation backfilled and the checkpoint written
  kGivenUp,       // unreadable checkpoint, or an error while backfilling (no checkpoint written)
};

struct PassReport {
  std::uint64_t relayed = 0;
  bool ended_by_failure = false;  // the rest of the pass waits for the next one
  std::uint64_t set_aside = 0;
};

class EventRelay {
 public:
  explicit EventRelay(RelaySettings settings) : settings_(std::move(settings)) {}

  // Backfill once, then a pass every pause until `shutdown` fires while pausing.
  void run(std::stop_token shutdown);

  BackfillOutcome backfill();
  PassReport relay_pass();

 private:
  // Answers whether the pass goes on after this row (false: it ends here).
  bool relay_row(const store::OutboxEvent& row, PassReport& report);

  RelaySettings settings_;
  std::map<std::string, std::uint32_t> failures_;
  std::set<std::string> set_aside_;
};

// The backfill checkpoint file inside the index directory.
inline constexpr std::string_view kCheckpointFile = "checkpoint";

// Writes the value in decimal through a temporary file that replaces the checkpoint (0600).
// The directory must be absolute: an empty or relative one would land in the working directory.
[[nodiscard]] Result<void, std::string> write_index_checkpoint(const std::filesystem::path& dir, std::uint64_t value);

// Reads "checkpoint": none when it does not exist; an error when unreadable or not a number
// ("the checkpoint isn't a number"), or when the directory is empty or relative.
// Surrounding white space and a leading "+" are accepted.
[[nodiscard]] Result<std::optional<std::uint64_t>, std::string> read_index_checkpoint(const std::filesystem::path& dir);

}  // namespace ruk::relay
