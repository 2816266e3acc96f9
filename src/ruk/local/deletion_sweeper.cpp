#include "ruk/local/deletion_sweeper.hpp"

#include <condition_variable>
#include <mutex>
#include <set>

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/spaces.pb.h"
#include "ruk/local/neighbours.hpp"

namespace ruk::local {

namespace {

constexpr std::uint32_t kOrganisationPage = 100;

}  // namespace

void DeletionSweeper::run(std::stop_token stop, std::chrono::nanoseconds period) {
  std::mutex mutex;
  std::condition_variable_any wake;
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (wake.wait_until(lock, stop, due, [] { return false; }) || stop.stop_requested()) return;
    }
    run_pass();
    // Ticks that came due during a long pass follow at once, one after another.
    due += period;
  }
}

void DeletionSweeper::run_pass() {
  (void)sqlite_->sweep_expired_rows();
  const Instant now = clock_->now();
  mark_unrecorded_deletions();
  work_on_deleted_spaces(now);
}

void DeletionSweeper::mark_unrecorded_deletions() {
  auto listed = stores_.workspace_store->list_deleted_workspaces();
  if (!listed) return;
  std::set<std::pair<std::string, std::string>> recorded;
  for (auto& entry : *listed) recorded.emplace(entry.organisation_id, entry.workspace_id);

  store::PageRequest page{std::nullopt, kOrganisationPage};
  for (;;) {
    auto organisations = stores_.organisation_store->list_organisations(page);
    if (!organisations) return;
    for (const auto& org : organisations->items) {
      auto spaces = stores_.workspace_store->list_workspaces(org.id);
      if (!spaces) return;
      for (const auto& space : *spaces) {
        if (!space.deletion || recorded.contains({space.organisation_id, space.id})) continue;
        auto events = deletion_->deletion_events(space);
        auto marked = stores_.workspace_store->mark_workspace_deleted(space, space.revision, events);
        if (!marked) return;
        if (*marked) deletion_->notify_frontend_grants(events);
      }
    }
    if (!organisations->next_cursor) return;
    page.cursor = organisations->next_cursor;
  }
}

void DeletionSweeper::work_on_deleted_spaces(Instant now) {
  auto listed = stores_.workspace_store->list_deleted_workspaces();
  if (!listed) return;
  for (const auto& entry : *listed) {
    if (entry.purge_after <= now) {
      purge_due_space(entry.organisation_id, entry.workspace_id, now);
      continue;
    }
    auto space = stores_.workspace_store->get_workspace(entry.organisation_id, entry.workspace_id);
    if (!space || !*space || !(*space)->deletion) continue;
    (void)deletion_->run_workspace_deletion(**space);
  }
}

void DeletionSweeper::purge_due_space(const std::string& organisation_id, const std::string& workspace_id,
                                      Instant now) {
  auto space = stores_.workspace_store->get_workspace(organisation_id, workspace_id);
  // Gone, restored, or its purge put off since the listing: leave it.
  if (!space || !*space || !(*space)->deletion || (*space)->deletion->purge_after > now) return;
  if (!deletion_->purge_workspace(**space)) return;
  auto again = stores_.workspace_store->get_workspace(organisation_id, workspace_id);
  if (!again || !*again || !(*again)->deletion) return;
  const store::OutboxEvent purged = events::build_event_envelope(
      std::nullopt, organisation_id, workspace_id,
      events::Payload::of<events::PayloadKind::workspace_purged>(events::v1::WorkspacePurged()));
  (void)stores_.workspace_store->delete_workspace(**space, std::span(&purged, 1));
}

}  // namespace ruk::local
