// The boundary between search and an organisation's full-text index: one operation, `search`,
// answered by the index in this process (LocalSearchIndex) or by a separate search service over
// HTTP with JSON bodies (RemoteSearchIndex). Implementations are shared by every request: safe
// from any thread, and they keep nothing between calls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/index/search_query.hpp"

namespace ruk::identity {
class HttpFetcher;
}
namespace ruk::index {
class IndexRegistry;
}

namespace ruk::search {

class SearchIndexer {
 public:
  virtual ~SearchIndexer() = default;
  // The organisation's hits of the query's window, or what failed (the engine, the transport, an
  // answer that does not read); callers answer any failure as search being unavailable.
  [[nodiscard]] virtual Result<index::Results, std::string> search(const std::string& organisation_id,
                                                                   const index::SearchQuery& query) const = 0;
};

// The index of the data directory. Searches run on the calling thread, which may block on the
// disk: request handlers run on threads that may.
class LocalSearchIndex final : public SearchIndexer {
 public:
  explicit LocalSearchIndex(std::shared_ptr<index::IndexRegistry> registry) : registry_(std::move(registry)) {}
  [[nodiscard]] Result<index::Results, std::string> search(const std::string& organisation_id,
                                                           const index::SearchQuery& query) const override;
  [[nodiscard]] const std::shared_ptr<index::IndexRegistry>& registry() const { return registry_; }

 private:
  std::shared_ptr<index::IndexRegistry> registry_;
};

// A search service: POST {base}/internal/organisations/{organisation}/query with the query's JSON.
class RemoteSearchIndex final : public SearchIndexer {
 public:
  // Trailing slashes of the base URL are dropped. The credential, when configured, goes out as a
  // bearer token; without one no credential is sent.
  RemoteSearchIndex(std::string_view base_url, std::optional<std::string> credential,
                    std::shared_ptr<const identity::HttpFetcher> fetcher);
  // With the production client: a 5-second time-out.
  RemoteSearchIndex(std::string_view base_url, std::optional<std::string> credential);

  [[nodiscard]] Result<index::Results, std::string> search(const std::string& organisation_id,
                                                           const index::SearchQuery& query) const override;
  [[nodiscard]] const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  std::optional<std::string> credential_;
  std::shared_ptr<const identity::HttpFetcher> fetcher_;
};

// The query as the search service reads it: twelve keys in order, absent values as null.
[[nodiscard]] std::string search_query_json(const index::SearchQuery& query);
// A service's answer; unknown keys are ignored, a missing required key, a repeated key or a
// value of the wrong kind fails the whole answer.
[[nodiscard]] Result<index::Results, std::string> parse_results_json(std::string_view body);

}  // namespace ruk::search
