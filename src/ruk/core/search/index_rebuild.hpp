// Rebuilding an organisation's index from the stores into a fresh generation (every file and
// folder of every space, the stored texts, every conversation with its messages), asking for the
// text of file versions that have none yet, then switching the organisation to it. Runs at start,
// from the event relay's start task, one organisation at a time, before events are relayed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ruk/core/jobs/builtin_payloads.hpp"
#include "ruk/core/relay/event_relay.hpp"
#include "ruk/core/search/file_documents.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/index/index_registry.hpp"

namespace ruk::jobs {
struct JobQueue;
}

namespace ruk::search {

// The documents of one conversation and its messages, in the order they are written; the
// conversations area supplies them.
class ConversationDocumentSource {
 public:
  virtual ~ConversationDocumentSource() = default;
  [[nodiscard]] virtual IndexingResult<std::vector<index::SearchDocument>> conversation_documents(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
};

struct RebuildServices {
  store::Stores stores;
  // None: no text extraction is asked for.
  std::shared_ptr<jobs::JobQueue> jobs;
  // None: conversations are left out of the index.
  std::shared_ptr<ConversationDocumentSource> conversations;
};

[[nodiscard]] IndexingResult<void> rebuild_organisation_index(const RebuildServices& services,
                                                              index::IndexRegistry& registry,
                                                              const std::string& organisation_id);

// Enqueues the "search.extract" job of a version, once per version ("search-text:" and its id):
// asking again announces the job already stored.
[[nodiscard]] IndexingResult<void> request_text_extraction(const jobs::JobQueue& jobs,
                                                           const jobs::SearchExtract& request);

// The relay's start task over the registry: rebuilds each organisation, then caps the writers.
class RegistryRebuild final : public relay::SearchBackfill {
 public:
  RegistryRebuild(RebuildServices services, std::shared_ptr<index::IndexRegistry> registry)
      : services_(std::move(services)), registry_(std::move(registry)) {}

  [[nodiscard]] std::filesystem::path search_index_dir() const override { return registry_->root(); }
  Result<void, std::string> backfill_organisation_index(const std::string& organisation_id) override;
  Result<void, std::string> commit_search_index() override;

 private:
  RebuildServices services_;
  std::shared_ptr<index::IndexRegistry> registry_;
};

}  // namespace ruk::search
