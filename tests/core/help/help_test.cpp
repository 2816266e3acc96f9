// The built-in help: word normalisation and terms, BM25 scoring on a fixed three-page fixture, the
// answer text, and the availability notes.
#include <gtest/gtest.h>

#include <cmath>

#include "ruk/core/help/help_search.hpp"
#include "ruk/core/help/help_words.hpp"

namespace ruk::help {
namespace {

HelpPage one_section_page(std::string id, std::string title, std::string body) {
  HelpPageVersion version;
  version.title = title;
  version.summary = title + " summary";
  version.heading = title;
  version.sections = {HelpSection{"intro", "", {}, std::move(body)}};
  return HelpPage{std::move(id), {}, {}, {std::move(version)}, HelpAudience::kUser};
}

// Three pages of four terms each (title and body), so every entry has the average length.
HelpBundle fixture() {
  return build_help_bundle("fixture", {},
                           {one_section_page("alpha", "Alpha", "zebra kiwi mango"),
                            one_section_page("beta", "Beta", "lemon grape melon"),
                            one_section_page("gamma", "Gamma", "peach plum cherry")});
}

HelpFacts facts() {
  HelpFacts f;
  f.organisation_id = "o1";
  f.organisation_role = "member";
  return f;
}

// Guards accents, case, "ß", separators, stop words and the five-character terms.
TEST(HelpWords, NormalisationAndTerms) {
  EXPECT_EQ(normalise_help_query("Caf\xC3\xA9 STRA\xC3\x9F" "E, e-mail!"),
            (std::vector<std::string>{"cafe", "strasse", "e", "mail"}));
  EXPECT_EQ(help_terms(HelpLanguage::kEn, "How do I search the searches?"),
            (std::vector<std::string>{"searc", "searc"}));
  EXPECT_EQ(help_terms(HelpLanguage::kDe, "Wie kann ich f\xC3\xBCr Stra\xC3\x9F" "en"),
            (std::vector<std::string>{"stras"}));
}

// Guards the scoring formula: with one known term the relevance is tf / (tf + norm); an unknown
// term counts in the denominator and makes the hit weak; stop words alone find nothing.
TEST(HelpSearch, RelevanceFollowsBm25OnTheFixture) {
  const HelpBundle bundle = fixture();
  const auto strong = score_help(bundle, "zebra");
  ASSERT_EQ(strong.size(), 1U);
  EXPECT_EQ(strong[0].page, 0U);
  EXPECT_NEAR(strong[0].relevance, 1.0 / 2.2, 1e-6);

  const double known = std::log(2.5 / 1.5 + 1.0);
  const double unknown = std::log(3.5 / 0.5 + 1.0);
  const auto weak = score_help(bundle, "zebra quixotic");
  ASSERT_EQ(weak.size(), 1U);
  EXPECT_NEAR(weak[0].relevance, (1.0 / 2.2) * known / (known + unknown), 1e-6);
  EXPECT_EQ(search_help(bundle, "zebra quixotic", facts()).result, "weak");

  EXPECT_TRUE(score_help(bundle, "how do I").empty());
  EXPECT_EQ(search_help(bundle, "how do I", facts()).result, "no_match");
}

// Guards the answer text line by line, the label and the sources.
TEST(HelpSearch, TheAnswerTextOfOneMatch) {
  const HelpBundle bundle = fixture();
  const auto answer = search_help(bundle, "zebra", facts());
  EXPECT_EQ(answer.text, "<ruk_help release=\"" + help_release() +
                             "\" bundle=\"fixture\" interface_language=\"en\" result=\"match\">\n"
                             "caller: organisation_role=member workspace_role=none\n"
                             "1. page=alpha section=intro match=match audience=user requires=none available=yes\n"
                             "   title: Alpha\n"
                             "   link: ruk-app:/organisations/o1/help/alpha#intro\n"
                             "   snippet: zebra kiwi mango\n"
                             "</ruk_help>");
  EXPECT_EQ(answer.label, "Searched Ruk help: alpha");
  EXPECT_EQ(answer.sources, (std::vector<std::pair<std::string, std::string>>{{"alpha", "intro"}}));

  const auto listed = search_help(bundle, "   ", facts());
  EXPECT_EQ(listed.result, "match");
  EXPECT_EQ(listed.label, "Listed Ruk's help pages");
  EXPECT_NE(listed.text.find("- page=beta audience=user available=yes: Beta. Beta summary\n"), std::string::npos);
}

// Guards the snippet's cleaning: links lose their targets, white space collapses, 280 characters.
TEST(HelpSearch, ParagraphsAreCleanedAndCut) {
  EXPECT_EQ(clean_help_paragraph("See  [the page](help:search#syntax)\n and [home](app:home)."),
            "See the page and home.");
  const std::string long_text(281, 'x');
  EXPECT_EQ(clean_help_paragraph(long_text), std::string(280, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(clean_help_paragraph(std::string(280, 'x')), std::string(280, 'x'));
}

// Guards the availability notes in their order of precedence, and the release text.
TEST(HelpAvailability, NotesAndTexts) {
  HelpFacts f = facts();
  f.features = {{"integration_slack", false}, {"integration_teams", false}, {"sandbox", false}, {"mistral", true}};
  f.reasons = {{"sandbox", "the sandbox service is down"}};
  struct Case {
    std::vector<std::string> keys;
    HelpAudience audience;
    Availability kind;
    std::string text_start;
  };
  const Case cases[] = {
      {{"integration_slack", "integration_teams"}, HelpAudience::kUser, Availability::kSwitchedOff,
       "Switched off in this installation: Ruk in Slack, Ruk in Microsoft Teams. Whoever operates the installation "
       "enables it in the deployment (INTEGRATIONS);"},
      {{"sandbox", "integration_slack"}, HelpAudience::kUser, Availability::kSwitchedOff, "Switched off"},
      {{"sandbox"}, HelpAudience::kUser, Availability::kUnavailable,
       "Switched on in this installation but unavailable right now: Running code (the sandbox service is down)."},
      {{"collections"}, HelpAudience::kUser, Availability::kCouldNotCheck, "This lookup couldn't check: collections."},
      {{"mistral"}, HelpAudience::kAdmin, Availability::kAdministratorsTask, "An administrator's task"},
      {{}, HelpAudience::kUser, Availability::kAvailable, ""},
  };
  for (const auto& c : cases) {
    const auto note = availability_note(f, c.keys, c.audience);
    EXPECT_EQ(note.kind, c.kind) << c.text_start;
    EXPECT_EQ(note.text.value_or("").substr(0, c.text_start.size()), c.text_start);
  }
  f.administers = true;
  EXPECT_EQ(availability_note(f, {"mistral"}, HelpAudience::kAdmin).kind, Availability::kAvailable);
  EXPECT_EQ(availability_text(Availability::kAdministratorsTask), "available=no reason=role");
  const std::vector<std::string> page = {"a", "b"}, section = {"c"}, none;
  EXPECT_EQ(requires_text(page, &section), "a,b,c");
  EXPECT_EQ(requires_text(none, nullptr), "none");
  EXPECT_EQ(help_release_from("   "), "14.21.0");
  EXPECT_EQ(help_release_from(" 2.0 "), " 2.0 ");
}

// Guards the bundle that ships: every page has its introduction first and search finds a page.
TEST(HelpBundle, TheBuiltInHelpIsSearchable) {
  const HelpBundle& bundle = builtin_help_bundle();
  for (const auto& page : bundle.pages) {
    ASSERT_EQ(page.versions.size(), kHelpLanguages);
    EXPECT_EQ(page.version(HelpLanguage::kDe).sections.front().id, "intro") << page.id;
  }
  const auto answer = search_help(bundle, "typos in a search", facts());
  ASSERT_FALSE(answer.sources.empty());
  EXPECT_EQ(answer.sources.front().first, "search");
}

}  // namespace
}  // namespace ruk::help
