// The search operations' own rules: the locale of a language tag, the cursor's position, the
// answer's JSON and the mapping of the search's errors.
#include <gtest/gtest.h>

#include "ruk/api/http/search/search_routes.hpp"

namespace ruk::api::search {
namespace {

// Guards the cut at the first "-" or "_", ASCII case, two-letter codes only, then the fallback.
TEST(SearchLocale, TheTagsLanguageElseTheFallbackElseEnglish) {
  struct Case {
    std::optional<std::string_view> tag;
    std::optional<std::string_view> fallback;
    index::Lang lang;
  };
  const Case cases[] = {
      {"DE-ch", std::nullopt, index::Lang::kDe}, {"fr_CA", std::nullopt, index::Lang::kFr},
      {"deu", "it", index::Lang::kIt},           {"pt-BR", std::nullopt, index::Lang::kEn},
      {std::nullopt, "hu", index::Lang::kHu},    {"el", "fr", index::Lang::kEl},
  };
  for (const auto& c : cases) EXPECT_EQ(search_locale(c.tag, c.fallback), c.lang) << c.tag.value_or("-");
}

// Guards the cursor's key: an unsigned decimal with an optional "+", nothing else.
TEST(SearchCursor, OnlyUnsignedDecimalsArePositions) {
  EXPECT_EQ(cursor_position("+12").value(), 12U);
  EXPECT_EQ(cursor_position("18446744073709551615").value(), 18446744073709551615ULL);
  for (std::string_view bad : {"", "+", "-1", "12a", "18446744073709551616", " 1"}) {
    auto refused = cursor_position(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message, "invalid cursor");
    EXPECT_EQ(refused.error().status, 422);
  }
}

// Guards the answer's keys: order, the user-facing key first, absent values left out.
TEST(SearchResultsJson, KeysInOrderAndAbsentOnesLeftOut) {
  ::ruk::search::SearchResults page;
  ::ruk::search::SearchResult item;
  item.kind = index::DocKind::kFileContent;
  item.id = "f1";
  item.workspace_id = "s1";
  item.title = "a.txt";
  item.path = "Team";
  item.snippet = ::ruk::search::SearchSnippet{"x budget", {{2, 8}}};
  item.author = "u1";
  item.updated_at = Instant::from_unix_seconds(0);
  item.version = 3;
  page.items.push_back(item);
  EXPECT_EQ(search_results_json(page),
            R"({"items":[{"kind":"file_content","id":"f1","space_id":"s1","workspace_id":"s1","title":"a.txt",)"
            R"("path":"Team","snippet":{"text":"x budget","highlights":[{"start":2,"end":8}]},"author":"u1",)"
            R"("updated_at":"1970-01-01T00:00:00Z","version":3}]})");
  page.items.clear();
  page.next_position = 40;
  EXPECT_NE(search_results_json(page).find(R"("next_cursor":")"), std::string::npos);
}

// Guards the statuses the operations keep and the rest becoming 500 with their own words.
TEST(SearchErrors, DocumentedStatusesKeptOthersBecome500) {
  EXPECT_EQ(api_error_of(domain::SpaceError::refused(503, "search_unavailable", "x")).status, 503);
  EXPECT_EQ(api_error_of(domain::SpaceError::refused(403, "insufficient_scope", "x")).status, 403);
  const ApiError other = api_error_of(domain::SpaceError::refused(409, "conflict", "busy elsewhere"));
  EXPECT_EQ(other.status, 500);
  EXPECT_EQ(other.code, "conflict");
  EXPECT_EQ(api_error_of(domain::SpaceError::from_store(store::StoreError::transient("locked"))).code, "unavailable");
  const ApiError cursor = api_error_of(domain::SpaceError::invalid("", "", "invalid cursor"));
  EXPECT_EQ(cursor.field, std::nullopt);
}

}  // namespace
}  // namespace ruk::api::search
