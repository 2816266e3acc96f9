#include "ruk/local/startup_repairs.hpp"

#include "ruk/core/blob/fs_blob_store.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/local/neighbours.hpp"
#include "ruk/local/sqlite_repairs.hpp"

namespace ruk::local {

namespace {

constexpr std::chrono::seconds kBackfillPassBudget{60};

StartError store_failure(const store::StoreError& error) { return StartError{error.message(), {}}; }

// orgs/{organisation}/files/...: one segment between "orgs/" and "/files/".
bool is_file_blob_key(std::string_view key) {
  constexpr std::string_view kOrgs = "orgs/";
  if (!key.starts_with(kOrgs)) return false;
  const std::string_view rest = key.substr(kOrgs.size());
  const std::size_t files = rest.find("/files/");
  return files != std::string_view::npos && rest.substr(0, files).find('/') == std::string_view::npos;
}

}  // namespace

Result<std::uint64_t, StartError> delete_orphaned_file_blobs(store::sqlite::SqliteStore& sqlite,
                                                             blob::FsBlobStore& blobs) {
  auto referenced = list_object_keys(sqlite);
  if (!referenced) return fail(store_failure(referenced.error()));
  auto keys = blobs.list_blob_keys("orgs/");
  if (!keys) return fail(StartError{keys.error().text(), {}});
  std::uint64_t deleted = 0;
  for (const auto& key : *keys) {
    if (!is_file_blob_key(key) || referenced->contains(key)) continue;
    if (auto removed = blobs.delete_blob(key); !removed) return fail(StartError{removed.error().text(), {}});
    ++deleted;
  }
  return deleted;
}

Result<void, StartError> run_startup_repairs(const RepairTargets& targets) {
  if (auto purged = targets.sqlite->sweep_expired_rows(); !purged) return fail(store_failure(purged.error()));
  if (auto repaired = jobs::repair_open_jobs(*targets.jobs); !repaired) return fail(store_failure(repaired.error()));
  if (auto released = release_stale_claims(*targets.sqlite); !released) return fail(store_failure(released.error()));
  RUK_CHECK(delete_orphaned_file_blobs(*targets.sqlite, *targets.blobs));
  for (;;) {
    auto pass = targets.backfill->run_pass(kBackfillPassBudget);
    if (!pass) return fail(StartError::because("backfilling chat participants", pass.error()));
    if (*pass != ParticipantBackfill::Outcome::kBudgetSpent) return {};
  }
}

}  // namespace ruk::local
