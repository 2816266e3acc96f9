#include "ruk/core/relay/event_relay.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "ruk/base/runtime/timer.hpp"

namespace ruk::relay {
namespace {

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

Result<void, std::string> require_absolute(const std::filesystem::path& dir) {
  if (dir.empty() || !dir.is_absolute()) {
    return fail("the search index directory isn't an absolute path: \"" + dir.string() + "\"");
  }
  return {};
}

}  // namespace

Result<std::optional<std::uint64_t>, std::string> read_index_checkpoint(const std::filesystem::path& dir) {
  RUK_CHECK(require_absolute(dir));
  const std::filesystem::path file = dir / kCheckpointFile;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) return fail("the checkpoint can't be read: " + ec.message());
    return std::optional<std::uint64_t>{};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(std::string("the checkpoint can't be read"));
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  std::string_view value = trim(content);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  std::uint64_t number = 0;
  const auto [end, parse_error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || parse_error != std::errc{} || end != value.data() + value.size()) {
    return fail(std::string("the checkpoint isn't a number"));
  }
  return std::optional<std::uint64_t>(number);
}

Result<void, std::string> write_index_checkpoint(const std::filesystem::path& dir, std::uint64_t value) {
  RUK_CHECK(require_absolute(dir));
  const std::filesystem::path target = dir / kCheckpointFile;
  const std::filesystem::path temporary = dir / (std::string(kCheckpointFile) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("the checkpoint can't be written: " + std::error_code(errno, std::system_category()).message());
  const std::string text = std::to_string(value);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  std::error_code ec;
  if (!written) {
    std::filesystem::remove(temporary, ec);
    return fail(std::string("the checkpoint can't be written"));
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) return fail("the checkpoint can't be written: " + ec.message());
  return {};
}

BackfillOutcome EventRelay::backfill() {
  if (!settings_.backfill) return BackfillOutcome::kNoIndex;
  const BackfillContext& context = *settings_.backfill;
  const std::filesystem::path dir = context.index->search_index_dir();

  auto checkpoint = read_index_checkpoint(dir);
  if (!checkpoint) {
    spdlog::warn("search backfill skipped: {}", checkpoint.error());
    return BackfillOutcome::kGivenUp;
  }
  if (*checkpoint == 1u) return BackfillOutcome::kAlreadyDone;

  store::PageRequest request{std::nullopt, 100};
  while (true) {
    auto page = context.list_organisations(request);
    if (!page) {
      spdlog::warn("search backfill given up: {}", page.error().message());
      return BackfillOutcome::kGivenUp;
    }
    for (const store::OrganisationRecord& organisation : page->items) {
      if (auto done = context.index->backfill_organisation_index(organisation.id); !done) {
        spdlog::warn("search backfill of organisation {} given up: {}", organisation.id, done.error());
        return BackfillOutcome::kGivenUp;
      }
      if (auto committed = context.index->commit_search_index(); !committed) {
        spdlog::warn("search backfill given up at the commit: {}", committed.error());
        return BackfillOutcome::kGivenUp;
      }
    }
    if (!page->next_cursor) break;
    request.cursor = page->next_cursor;
  }
  if (auto written = write_index_checkpoint(dir, 1); !written) {
    spdlog::warn("search backfill done but not recorded: {}", written.error());
    return BackfillOutcome::kGivenUp;
  }
  return BackfillOutcome::kCompleted;
}

bool EventRelay::relay_row(const store::OutboxEvent& row, PassReport& report) {
  auto handled = settings_.handler->handle_scan_result(row);
  if (!handled && handled.error().kind == HandlerError::Kind::kPermanent) {
    const std::uint32_t failed = ++failures_[row.id];
    if (failed < settings_.max_row_failures) return false;
    spdlog::error("outbox event {} (shard {}) set aside after {} refusals: {}", row.id, row.shard, failed,
                  handled.error().message);
    failures_.erase(row.id);
    set_aside_.insert(row.id);
    ++report.set_aside;
    return true;
  }
  // A transient failure, of the handler or of the store, lasts as long as it lasts: the row is
  // tried again on the next pass, in its place, however many passes that takes.
  if (!handled) return false;
  if (!settings_.outbox->mark_outbox_published(row.id, settings_.published_retention)) return false;
  failures_.erase(row.id);
  ++report.relayed;
  return true;
}

PassReport EventRelay::relay_pass() {
  PassReport report;
  const Instant cutoff = settings_.clock->now();
  for (std::int32_t shard = 0; shard < settings_.shards; ++shard) {
    std::optional<std::string> after;
    while (true) {
      auto page = settings_.outbox->list_unpublished_outbox(shard, after, cutoff, settings_.batch);
      if (!page) {
        report.ended_by_failure = true;
        return report;
      }
      for (const store::OutboxEvent& row : page->events) {
        if (set_aside_.contains(row.id)) continue;
        if (!relay_row(row, report)) {
          report.ended_by_failure = true;
          return report;
        }
      }
      if (!page->next_after) break;
      after = page->next_after;
    }
  }
  return report;
}

void EventRelay::run(std::stop_token shutdown) {
  backfill();
  do {
    relay_pass();
  } while (sleep_for(settings_.pause, shutdown));
}

}  // namespace ruk::relay
