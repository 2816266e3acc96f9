// The search operations of the API: searching every space the caller may read, and one space.
// Each reads the query string, checks the path's organisation, picks the search locale, calls
// search across spaces and writes its page. Handlers are called from any request thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/search/space_search.hpp"
#include "ruk/index/vocabulary.hpp"

namespace ruk::api::search {

// What the search handlers need besides the application state.
struct SearchRouteSettings {
  domain::SpaceServices spaces;
};

[[nodiscard]] std::vector<RouteGroup> search_routes(std::shared_ptr<const SearchRouteSettings> settings);

// The locale of a language tag ("de-CH" is "de"), else the fallback's, else English.
[[nodiscard]] index::Lang search_locale(std::optional<std::string_view> language_tag,
                                        std::optional<std::string_view> fallback);
// A cursor's key as a position: an unsigned decimal, an optional leading "+".
[[nodiscard]] Result<std::uint64_t, ApiError> cursor_position(std::string_view key);
// The one mapping of the search's errors to answers.
[[nodiscard]] ApiError api_error_of(const domain::SpaceError& error);
// A page as its JSON text.
[[nodiscard]] std::string search_results_json(const ::ruk::search::SearchResults& page);

}  // namespace ruk::api::search
