// The word analysis shared by indexing and queries, and the language chosen for stemmed fields.
#include <gtest/gtest.h>

#include "ruk/index/analyzer.hpp"
#include "ruk/index/language_detection.hpp"

namespace ruk::index {
namespace {

// Indexed text and query words must split and fold alike, or words would never meet.
TEST(Analyzer, SplitsOnNonWordCharactersLowersAndFoldsToAscii) {
  struct Case {
    std::string_view text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"Über uns", {"uber", "uns"}},
      {"Straße, FOO-bar_baz", {"strasse", "foo", "bar", "baz"}},
      {"Æsir Œuvre naïve ﬁle", {"aesir", "oeuvre", "naive", "file"}},
      {"Ελληνικά κείμενο", {"ελληνικά", "κείμενο"}},  // no ASCII form: kept
      {"Q3 2024: £1,200", {"q3", "2024", "1", "200"}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(folded_words(c.text), c.words) << c.text;
}

// Long tokens are dropped at 40 bytes; a 39-byte one stays. Positions keep counting.
TEST(Analyzer, DropsTokensOfFortyBytesOrMoreKeepingPositions) {
  const std::string long_word(40, 'x');
  const std::string kept_word(39, 'y');
  const auto tokens = folded_tokens("a " + long_word + " " + kept_word);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], (Token{"a", 0, 1, 0}));
  EXPECT_EQ(tokens[1].text, kept_word);
  EXPECT_EQ(tokens[1].position, 2u);
  EXPECT_EQ(tokens[1].start, 43u);
}

TEST(Analyzer, StemsInEachLanguage) {
  struct Case {
    Lang lang;
    std::string_view word;
    std::string_view stem;
  };
  const Case cases[] = {
      {Lang::kEn, "reports", "report"},
      {Lang::kDe, "berichten", "bericht"},
      {Lang::kFr, "rapports", "rapport"},
      {Lang::kEl, "εκθεσεις", "εκθεσ"},
      {Lang::kHu, "jelentések", "jelentés"},
  };
  for (const auto& c : cases) {
    Stemmer stemmer(c.lang);
    EXPECT_EQ(stemmer.stem(c.word), c.stem) << lang_code(c.lang);
  }
}

// A clearly German text is stemmed as German; a short, foreign or empty one keeps the fallback.
TEST(LanguageDetection, ChoosesADetectedLanguageOnlyWhenSure) {
  const std::string german =
      "Der Jahresbericht beschreibt die Entwicklung der Abteilung und die Ziele für das kommende Geschäftsjahr. "
      "Wir danken allen Mitarbeiterinnen und Mitarbeitern für ihre Arbeit.";
  const std::string portuguese =
      "O relatório anual descreve o desenvolvimento do departamento e os objetivos para o próximo ano fiscal. "
      "Agradecemos a todos os colaboradores pelo seu trabalho.";
  EXPECT_EQ(choose_language(german, Lang::kEn), Lang::kDe);
  EXPECT_EQ(choose_language(portuguese, Lang::kFr), Lang::kFr);
  EXPECT_EQ(choose_language("", Lang::kIt), Lang::kIt);
  EXPECT_EQ(choose_language("budget.xlsx", Lang::kHu), Lang::kHu);
  EXPECT_EQ(choose_language("", static_cast<Lang>(9)), Lang::kEn);
}

}  // namespace
}  // namespace ruk::index
