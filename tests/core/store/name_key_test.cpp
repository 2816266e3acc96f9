// Name keys and the prefixes a name search matches.
#include <gtest/gtest.h>

#include <algorithm>

#include "ruk/core/store/name_key.hpp"

namespace ruk::store {
namespace {

TEST(NameKey, NormalisesThenLowerCasesOnly) {
  struct Case {
    std::string name;
    std::string key;
  };
  const Case cases[] = {
      {"Report", "report"},
      {"REPORT", "report"},
      {"Caf\xC3\xA9", "caf\xC3\xA9"},         // precomposed é
      {"Cafe\xCC\x81", "caf\xC3\xA9"},        // e + combining acute: composed by NFC
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},  // sharp s stays
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος (final sigma)
      {"  Two  Spaces ", "  two  spaces "},
      {"Report.PDF", "report.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(make_name_key(c.name), c.key) << c.name;
  EXPECT_NE(make_name_key("Stra\xC3\x9F" "e"), make_name_key("strasse"));
}

TEST(NameKey, PrefixesOfTheWholeKeyAndOfEachWord) {
  const auto p = name_key_prefixes("annual report-2024.pdf");
  auto has = [&](const std::string& s) { return std::binary_search(p.begin(), p.end(), s); };
  for (const char* yes : {"a", "annual", "annual ", "annual r", "r", "rep", "report", "2", "2024", "p", "pdf"})
    EXPECT_TRUE(has(yes)) << yes;
  for (const char* no : {"report-2024", "al", "eport"}) EXPECT_FALSE(has(no)) << no;
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));

  const std::string word(40, 'x');
  const auto long_word = name_key_prefixes(word);
  ASSERT_EQ(long_word.size(), 32u);
  EXPECT_EQ(long_word.back(), std::string(32, 'x'));
  EXPECT_EQ(name_key_prefixes("to to").size(), name_key_prefixes("to to to").size() - 3);
  EXPECT_EQ(name_key_prefixes("\xC3\xA9t\xC3\xA9").size(), 3u);  // été: characters, not bytes
  EXPECT_TRUE(name_key_prefixes("").empty());
  EXPECT_EQ(name_key_prefixes("--").size(), 2u);
}

TEST(NameKey, WordPrefixes) {
  const std::string word40 = std::string(40, 'w');
  struct Case {
    std::string key, query;
    bool match;
  };
  const Case cases[] = {
      {"annual report-2024.pdf", "rep", true},   {"annual report-2024.pdf", "2024", true},
      {"annual report-2024.pdf", "pdf", true},   {"annual report-2024.pdf", "eport", false},
      {"annual report-2024.pdf", "annual r", false},  // a match lies within one word
      {"(draft)_notes", "notes", true},          {"x", "", false},
      {"a " + word40, std::string(32, 'w'), true}, {"a " + word40, std::string(33, 'w'), false},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_word_prefix(c.key, c.query), c.match) << c.key << " / " << c.query;
}

}  // namespace
}  // namespace ruk::store
