#include "ruk/core/search/search_indexer.hpp"

#include <boost/json.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <limits>

#include "ruk/base/json.hpp"
#include "ruk/core/identity/curl_http_fetcher.hpp"
#include "ruk/index/index_registry.hpp"
#include "ruk/index/search.hpp"

namespace ruk::search {

namespace {

namespace bj = boost::json;

bj::value optional_text(const std::optional<std::string>& value) {
  return value ? bj::value(*value) : bj::value(nullptr);
}

bj::value optional_number(const std::optional<std::int64_t>& value) {
  return value ? bj::value(*value) : bj::value(nullptr);
}

// Reads the fields of one JSON object by the answer's rules.
class ObjectReader {
 public:
  ObjectReader(const bj::value& value, std::string where) : where_(std::move(where)) {
    object_ = value.if_object();
  }
  [[nodiscard]] bool is_object() const { return object_ != nullptr; }

  Result<const bj::value*, std::string> required(std::string_view key) const {
    const auto* value = object_->if_contains(key);
    if (value == nullptr) return fail(where_ + ": " + std::string(key) + " is missing");
    return value;
  }
  // None for an absent key or null.
  const bj::value* optional(std::string_view key) const {
    const auto* value = object_->if_contains(key);
    return value == nullptr || value->is_null() ? nullptr : value;
  }
  Result<std::string, std::string> text(const bj::value& value, std::string_view key) const {
    if (!value.is_string()) return fail(where_ + ": " + std::string(key) + " is not a string");
    return std::string(value.get_string());
  }
  Result<std::int64_t, std::string> signed_number(const bj::value& value, std::string_view key) const {
    if (value.is_int64()) return value.get_int64();
    if (value.is_uint64() && value.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(value.get_uint64());
    return fail(where_ + ": " + std::string(key) + " is not a 64-bit integer");
  }
  Result<std::uint64_t, std::string> unsigned_number(const bj::value& value, std::string_view key) const {
    if (value.is_uint64()) return value.get_uint64();
    if (value.is_int64() && value.get_int64() >= 0) return static_cast<std::uint64_t>(value.get_int64());
    return fail(where_ + ": " + std::string(key) + " is not a non-negative integer");
  }
  Result<std::string, std::string> required_text(std::string_view key) const {
    return text(*RUK_TRY(required(key)), key);
  }
  Result<std::optional<std::string>, std::string> optional_text(std::string_view key) const {
    const auto* value = optional(key);
    if (value == nullptr) return std::optional<std::string>();
    return std::optional<std::string>(RUK_TRY(text(*value, key)));
  }

 private:
  const bj::object* object_ = nullptr;
  std::string where_;
};

Result<index::Snippet, std::string> read_snippet(const bj::value& value) {
  const ObjectReader reader(value, "snippet");
  if (!reader.is_object()) return fail(std::string("snippet is not an object"));
  index::Snippet snippet;
  snippet.text = RUK_TRY(reader.required_text("text"));
  const auto* highlights = RUK_TRY(reader.required("highlights"));
  if (!highlights->is_array()) return fail(std::string("snippet: highlights is not an array"));
  for (const auto& item : highlights->get_array()) {
    const ObjectReader h(item, "highlight");
    if (!h.is_object()) return fail(std::string("highlight is not an object"));
    index::Highlight highlight;
    highlight.start = RUK_TRY(h.unsigned_number(*RUK_TRY(h.required("start")), "start"));
    highlight.end = RUK_TRY(h.unsigned_number(*RUK_TRY(h.required("end")), "end"));
    snippet.highlights.push_back(highlight);
  }
  return snippet;
}

Result<index::Hit, std::string> read_hit(const bj::value& value) {
  const ObjectReader reader(value, "hit");
  if (!reader.is_object()) return fail(std::string("a hit is not an object"));
  index::Hit hit;
  hit.id = RUK_TRY(reader.required_text("id"));
  const std::string kind = RUK_TRY(reader.required_text("kind"));
  const auto parsed_kind = index::parse_doc_kind(kind);
  if (!parsed_kind) return fail("hit: unknown kind " + kind);
  hit.kind = *parsed_kind;
  hit.workspace_id = RUK_TRY(reader.required_text("workspace_id"));
  hit.conversation_id = RUK_TRY(reader.optional_text("conversation_id"));
  hit.message_id = RUK_TRY(reader.optional_text("message_id"));
  hit.entry_id = RUK_TRY(reader.optional_text("entry_id"));
  hit.path = RUK_TRY(reader.required_text("path"));
  hit.title = RUK_TRY(reader.required_text("title"));
  hit.author = RUK_TRY(reader.optional_text("author"));
  hit.updated_at = RUK_TRY(reader.signed_number(*RUK_TRY(reader.required("updated_at")), "updated_at"));
  hit.revision = RUK_TRY(reader.unsigned_number(*RUK_TRY(reader.required("revision")), "revision"));
  if (const auto* edited = reader.optional("edited_at")) hit.edited_at = RUK_TRY(reader.signed_number(*edited, "edited_at"));
  if (const auto* snippet = reader.optional("snippet")) hit.snippet = RUK_TRY(read_snippet(*snippet));
  const auto* score = RUK_TRY(reader.required("score"));
  if (!score->is_number()) return fail(std::string("hit: score is not a number"));
  hit.score = static_cast<float>(score->to_number<double>());
  return hit;
}

}  // namespace

Result<index::Results, std::string> LocalSearchIndex::search(const std::string& organisation_id,
                                                             const index::SearchQuery& query) const {
  auto index = registry_->organisation_index(organisation_id);
  if (!index) return fail(index.error().message());
  auto results = index::run_search(**index, query);
  if (!results) return fail(results.error().message());
  return std::move(*results);
}

RemoteSearchIndex::RemoteSearchIndex(std::string_view base_url, std::optional<std::string> credential,
                                     std::shared_ptr<const identity::HttpFetcher> fetcher)
    : base_url_(base_url), credential_(std::move(credential)), fetcher_(std::move(fetcher)) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

RemoteSearchIndex::RemoteSearchIndex(std::string_view base_url, std::optional<std::string> credential)
    : RemoteSearchIndex(base_url, std::move(credential),
                        std::make_shared<identity::CurlHttpFetcher>(identity::CurlFetcherOptions{
                            std::chrono::milliseconds{5'000}, std::chrono::milliseconds{5'000}, 64u << 20})) {}

Result<index::Results, std::string> RemoteSearchIndex::search(const std::string& organisation_id,
                                                              const index::SearchQuery& query) const {
  identity::HttpRequest request;
  request.method = "POST";
  // The id is one path segment, whatever it holds.
  request.url = base_url_ + "/internal/organisations/" + boost::urls::encode(organisation_id, boost::urls::unreserved_chars) + "/query";
  request.headers.emplace_back("Content-Type", "application/json");
  if (credential_) request.headers.emplace_back("Authorization", "Bearer " + *credential_);
  request.body = search_query_json(query);
  auto response = fetcher_->fetch(request);
  if (!response) return fail("the search service didn't answer: " + response.error());
  if (response->status >= 400) return fail("the search service answered " + std::to_string(response->status));
  return parse_results_json(response->body);
}

std::string search_query_json(const index::SearchQuery& query) {
  bj::object object;
  object["text"] = query.text;
  bj::array readers;
  for (const auto& reader : query.readers) {
    bj::object entry;
    entry["kind"] = index::reader_kind_name(reader.kind);
    entry["id"] = reader.id;
    readers.push_back(std::move(entry));
  }
  object["readers"] = std::move(readers);
  bj::array kinds;
  for (const auto kind : query.kinds) kinds.emplace_back(index::doc_kind_name(kind));
  object["kinds"] = std::move(kinds);
  object["workspace_id"] = optional_text(query.workspace_id);
  object["author"] = optional_text(query.author);
  object["from"] = optional_number(query.from);
  object["to"] = optional_number(query.to);
  object["sort"] = index::search_sort_name(query.sort);
  object["near_workspace"] = optional_text(query.near_workspace);
  object["lang"] = index::lang_code(query.lang);
  object["offset"] = query.offset;
  object["limit"] = query.limit;
  return json::write(object);
}

Result<index::Results, std::string> parse_results_json(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail("the search service's answer is not JSON: " + parsed.error().message);
  const ObjectReader reader(*parsed, "results");
  if (!reader.is_object()) return fail(std::string("the search service's answer is not an object"));
  const auto* hits = RUK_TRY(reader.required("hits"));
  if (!hits->is_array()) return fail(std::string("results: hits is not an array"));
  const auto* more = RUK_TRY(reader.required("more"));
  if (!more->is_bool()) return fail(std::string("results: more is not a boolean"));
  index::Results results;
  results.more = more->get_bool();
  for (const auto& hit : hits->get_array()) results.hits.push_back(RUK_TRY(read_hit(hit)));
  return results;
}

}  // namespace ruk::search
