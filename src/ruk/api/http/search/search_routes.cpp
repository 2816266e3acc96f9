#include "ruk/api/http/search/search_routes.hpp"

#include <array>
#include <charconv>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/paging.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/core/events/api_scope.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/service_identity_store.hpp"

namespace ruk::api::search {

namespace {

using ::ruk::search::SearchParams;
using ::ruk::search::SearchResult;
using ::ruk::search::SearchResults;

constexpr std::string_view kCursorError = "invalid cursor";
constexpr std::array<std::string_view, 2> kSortNames = {"relevance", "recent"};
// The keys whose user-facing spelling ("space_id", "near_space_id") is read as well.
constexpr std::array<std::string_view, 2> kAliasedFields = {"workspace_id", "near_workspace_id"};

Result<std::optional<Instant>, ApiError> optional_date_time(const QueryReader& query, std::string_view name) {
  const auto text = RUK_TRY(query.optional_string(name));
  if (!text) return std::optional<Instant>();
  auto instant = parse_rfc3339(*text);
  if (!instant) return fail(api_error_from_query_rejection(std::string(name) + ": input is not a valid date-time"));
  return instant;
}

struct ReadParams {
  SearchParams params;
  std::optional<std::string> cursor;  // read into a position after the earlier checks
};

Result<ReadParams, ApiError> read_params(Request& request) {
  const QueryReader query = QueryReader::from_request(request, kAliasedFields);
  SearchParams params;
  auto q = RUK_TRY(query.optional_string("q"));
  if (!q) return fail(api_error_from_query_rejection("missing field `q`"));
  params.q = std::move(*q);
  params.kinds = RUK_TRY(query.optional_string("kinds"));
  params.workspace_id = RUK_TRY(query.optional_string("workspace_id"));
  params.author = RUK_TRY(query.optional_string("author"));
  params.from = RUK_TRY(optional_date_time(query, "from"));
  params.to = RUK_TRY(optional_date_time(query, "to"));
  if (const auto sort = RUK_TRY(query.optional_enum("sort", kSortNames)))
    params.sort = index::parse_search_sort(*sort).value_or(index::SearchSort::kRelevance);
  params.near_workspace_id = RUK_TRY(query.optional_string("near_workspace_id"));
  params.limit = RUK_TRY(query.optional_u32("limit"));
  auto cursor = RUK_TRY(query.optional_string("cursor"));
  return ReadParams{std::move(params), std::move(cursor)};
}

// The cursor is refused only after the search index, the text and the limit passed.
Result<void, ApiError> read_cursor(const AppState& state, const std::optional<std::string>& cursor,
                                   SearchParams& params) {
  if (!cursor) return {};
  auto checked = [&]() -> domain::SpaceResult<void> {
    if (!state.core.search)
      return fail(domain::SpaceError::refused(503, "search_unavailable",
                                              std::string(::ruk::search::kSearchUnavailable)));
    RUK_CHECK(::ruk::search::check_search_text(params.q));
    RUK_CHECK(::ruk::search::check_search_limit(params.limit));
    return {};
  }();
  if (!checked) return fail(api_error_of(checked.error()));
  const std::string key = RUK_TRY(decode_page_cursor(*cursor));
  params.position = RUK_TRY(cursor_position(key));
  return {};
}

// The scopes of the API key the caller acts through; none for everyone else.
Result<std::optional<std::vector<events::ApiScope>>, ApiError> key_scopes_of(const AppState& state,
                                                                             const Principal& principal) {
  if (!principal.service_identity || principal.service_identity->key_details.empty())
    return std::optional<std::vector<events::ApiScope>>();
  auto key = state.core.stores.service_identity_store->find_key_by_hash(principal.service_identity->key_details);
  if (!key) return fail(api_error_from_store_error(key.error()));
  // A key gone since it was checked leaves no scope, so nothing is searched.
  if (!*key) return std::optional<std::vector<events::ApiScope>>(std::vector<events::ApiScope>());
  return std::optional<std::vector<events::ApiScope>>(events::scopes_from_names((*key)->scopes));
}

boost::json::object snippet_json(const ::ruk::search::SearchSnippet& snippet) {
  boost::json::array highlights;
  for (const auto& highlight : snippet.highlights)
    highlights.push_back(boost::json::object{{"start", highlight.start}, {"end", highlight.end}});
  boost::json::object out;
  out["text"] = snippet.text;
  out["highlights"] = std::move(highlights);
  return out;
}

boost::json::object result_json(const SearchResult& item) {
  boost::json::object out;
  out["kind"] = index::doc_kind_name(item.kind);
  out["id"] = item.id;
  out["space_id"] = item.workspace_id;
  out["workspace_id"] = item.workspace_id;
  if (item.conversation_id) out["conversation_id"] = *item.conversation_id;
  out["title"] = item.title;
  if (item.path) out["path"] = *item.path;
  if (item.snippet) out["snippet"] = snippet_json(*item.snippet);
  if (item.author) out["author"] = *item.author;
  out["updated_at"] = format_rfc3339(item.updated_at);
  if (item.version) out["version"] = *item.version;
  return out;
}

Result<Response, ApiError> handle_search(const SearchRouteSettings& settings, const AppState& state, Request& request,
                                         bool one_space) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id(request.path_param("organisation_id").value_or(""));
  const std::string space_id(request.path_param("space_id").value_or(""));
  auto [params, cursor] = RUK_TRY(read_params(request));
  if (organisation_id != principal.organisation_id()) return fail(not_found_error("organisation"));
  if (one_space) params.workspace_id = space_id;
  RUK_CHECK(read_cursor(state, cursor, params));

  std::optional<std::string_view> fallback;
  if (principal.organisation.default_locale) fallback = store::to_text(*principal.organisation.default_locale);
  const index::Lang lang = search_locale(principal.user.locale, fallback);

  ::ruk::search::Searcher searcher{domain::Caller{principal.user, principal.is_service_identity(), {}},
                                   RUK_TRY(key_scopes_of(state, principal))};
  const ::ruk::search::SearchServices services{settings.spaces, state.core.search};
  auto page = ::ruk::search::search_across_spaces(services, searcher, organisation_id, params, lang);
  if (!page) return fail(api_error_of(page.error()));
  return Response::json(200, search_results_json(*page));
}

}  // namespace

index::Lang search_locale(std::optional<std::string_view> language_tag, std::optional<std::string_view> fallback) {
  if (language_tag) {
    const std::string_view language = language_tag->substr(0, language_tag->find_first_of("-_"));
    if (language.size() == 2) {
      const std::string lower{static_cast<char>(std::tolower(static_cast<unsigned char>(language[0]))),
                              static_cast<char>(std::tolower(static_cast<unsigned char>(language[1])))};
      if (auto lang = index::parse_lang(lower)) return *lang;
    }
  }
  if (fallback)
    if (auto lang = index::parse_lang(*fallback)) return *lang;
  return index::Lang::kEn;
}

Result<std::uint64_t, ApiError> cursor_position(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  std::uint64_t position = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), position);
  if (key.empty() || error != std::errc() || end != key.data() + key.size())
    return fail(new_api_error(422, "validation_failed", std::string(kCursorError)));
  return position;
}

ApiError api_error_of(const domain::SpaceError& error) {
  ApiError mapped;
  if (const auto* missing = error.as<domain::NotFound>()) {
    mapped = not_found_error(missing->noun);
  } else if (const auto* refusal = error.as<domain::Refusal>()) {
    mapped = new_api_error(refusal->status, refusal->code, refusal->message);
  } else if (const auto* invalid = error.as<domain::InvalidInput>()) {
    mapped = invalid->field.empty() ? new_api_error(422, "validation_failed", invalid->message)
                                    : validation_error(invalid->field, invalid->reason, invalid->message);
  } else if (const auto* store_error = error.as<store::StoreError>()) {
    mapped = api_error_from_store_error(*store_error);
  } else {
    mapped = internal_error(error.message());
  }
  // Statuses the operations document keep their own; anything else is a 500 with its own words.
  switch (mapped.status) {
    case 401: case 403: case 404: case 422: case 503:
      break;
    default:
      mapped.status = 500;
  }
  return mapped;
}

std::string search_results_json(const SearchResults& page) {
  boost::json::array items;
  for (const auto& item : page.items) items.push_back(result_json(item));
  boost::json::object out;
  out["items"] = std::move(items);
  if (page.next_position) out["next_cursor"] = encode_page_cursor(std::to_string(*page.next_position));
  return boost::json::serialize(out);
}

std::vector<RouteGroup> search_routes(std::shared_ptr<const SearchRouteSettings> settings) {
  auto declared = [&](std::string path, std::string op, std::string summary, bool one_space) {
    return declare("GET", std::move(path))
        .id(std::move(op))
        .tag("search")
        .summary(std::move(summary))
        .query("q", openapi::string_schema(),
               "1-200 characters. Words match the start of words, with accents ignored and typos forgiven\nwhen "
               "exact words find little; `\"\u2026\"` matches a phrase and `-word` excludes one.")
        .query("kinds", openapi::string_schema(),
               "Comma-separated: `file`, `folder`, `file_content`, `conversation`, `message`. All by default.")
        .query("workspace_id", openapi::string_schema())
        .query("author", openapi::string_schema(), "A user id: files they uploaded, messages they wrote.")
        .query("from", openapi::string_schema())
        .query("to", openapi::string_schema())
        .query("sort", openapi::string_schema())
        .query("near_workspace_id", openapi::string_schema(),
               "Ranks results from this space first on a tie: the one on screen.")
        .query("cursor", openapi::string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
        .query("limit", openapi::count_schema(), "1-50, default 20.")
        .brings({"SearchResults", "SearchResult", "SearchSnippet", "SearchHighlight"})
        .responses(openapi::search_responses())
        .handled_by([settings, one_space](const AppState& state, Request& request) {
          return handle_search(*settings, state, request, one_space);
        });
  };
  std::vector<RouteGroup> groups;
  groups.emplace_back(declared("/v1/organisations/{organisation_id}/search", "search",
                               "Searches every space the caller may read.", false));
  groups.emplace_back(declared("/v1/organisations/{organisation_id}/spaces/{space_id}/search", "searchSpace",
                               "Searches one space.", true));
  return groups;
}

}  // namespace ruk::api::search
