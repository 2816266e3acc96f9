// The search grammar and the match test that runs without the index.
#include <gtest/gtest.h>

#include "ruk/index/query_text.hpp"

namespace ruk::index {
namespace {

TEST(QueryText, ParsesWordsPhrasesExclusionsAndTheOpenLastWord) {
  struct Case {
    std::string_view text;
    ParsedQuery parsed;
  };
  const Case cases[] = {
      {R"(annual "budget report" -old)", {{"annual"}, {"budget report"}, {"old"}, true}},
      {R"(budget "report)", {{"budget", "report"}, {}, {}, true}},
      {"budget ", {{"budget"}, {}, {}, false}},
      {R"(budget "q3 plan")", {{"budget"}, {"q3 plan"}, {}, false}},
      {R"(a "" b)", {{"a", "b"}, {}, {}, true}},
      {R"(a "   " b)", {{"a", "b"}, {}, {}, true}},
      {"-old", {{}, {}, {"old"}, false}},
      {"- x", {{"-", "x"}, {}, {}, true}},
      {"x\u00A0y\u3000", {{"x", "y"}, {}, {}, false}},  // Unicode white space separates and ends
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_query_text(c.text), c.parsed) << c.text;
}

TEST(QueryText, ToleratesEditsByTokenLength) {
  struct Case {
    std::string_view token;
    std::string_view candidate;
    bool prefix;
    bool matches;
  };
  const Case cases[] = {
      {"cat", "cut", false, false},            // three characters: exact only
      {"budget", "budgte", false, true},       // a swapped pair is one edit
      {"budget", "bugdte", false, false},      // two edits for seven characters or fewer
      {"planning", "plnanign", false, true},   // eight characters: two edits
      {"über", "uber", false, true},           // code points, not bytes
      {"rep", "report", true, true},
      {"rep", "report", false, false},
      {"x", "", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(token_matches(c.token, {std::string(c.candidate)}, c.prefix), c.matches)
        << c.token << " ~ " << c.candidate;
  }
  EXPECT_FALSE(token_matches("budget", {}, true));
  EXPECT_EQ(max_edit_distance("abc"), 0u);
  EXPECT_EQ(max_edit_distance("abcdefg"), 1u);
  EXPECT_EQ(max_edit_distance("abcdefgh"), 2u);
}

TEST(QueryText, MatchesTextsWithoutTheIndex) {
  struct Case {
    std::string_view text;
    std::vector<std::string> texts;
    bool matches;
  };
  const Case cases[] = {
      {"report", {"Quarterly reports", "finance"}, true},
      {"report -finance", {"Quarterly reports", "finance"}, false},
      {R"("quarterly finance")", {"Quarterly reports", "finance"}, false},
      {R"("reports finance")", {"Quarterly reports", "finance"}, true},
      {"", {"anything"}, false},
      {"-finance", {"Quarterly"}, false},
      {"budgte ", {"Budget 2024"}, true},       // near match always allowed
      {"reporting ", {"the reports"}, true},    // through the stems
      {"!!! budget", {"Budget"}, true},         // a word without tokens matches
      {"plan zebra", {"Plan"}, false},
  };
  for (const auto& c : cases) {
    SearchQuery query;
    query.text = std::string(c.text);
    EXPECT_EQ(query_matches(query, c.texts), c.matches) << c.text;
  }
}

}  // namespace
}  // namespace ruk::index
