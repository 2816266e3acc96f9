// Reading help pages: finding the page and section, the budget of a whole page, the languages,
// and help and app links turned into links that open in the app.
#include <gtest/gtest.h>

#include "ruk/core/help/help_read.hpp"

namespace ruk::help {
namespace {

HelpBundle reading_fixture(std::size_t second_body, std::size_t third_body, std::string intro_body = "Intro.") {
  HelpPageVersion version;
  version.title = "Flows";
  version.heading = "Flows";
  version.headings = {{"intro", 2}, {"steps", 2}, {"step-kinds", 3}, {"short", 2}};
  version.sections = {HelpSection{"intro", "", {}, std::move(intro_body)},
                      HelpSection{"steps", "Steps", {}, std::string(second_body, 's')},
                      HelpSection{"short", "Short", {}, std::string(third_body, 't')}};
  HelpPage flows{"flows", {}, {}, {version}, HelpAudience::kUser};

  HelpPageVersion links;
  links.title = "Links";
  links.heading = "Links";
  links.sections = {HelpSection{
      "intro", "", {},
      "[Flows](help:flows#step-kinds) [gone](help:nothing) [bad anchor](help:flows#nope) [chat](app:space-chat) "
      "![pic](help:flows)"}};
  HelpPage link_page{"links", {}, {}, {links}, HelpAudience::kUser};
  return build_help_bundle("fixture",
                           {HelpAppPage{"space-chat", "/organisations/:orgId/spaces/:wsId/chat", HelpAppScope::kSpace}},
                           {flows, link_page});
}

HelpFacts facts(HelpLanguage language = HelpLanguage::kEn) {
  HelpFacts f;
  f.organisation_id = "o1";
  f.organisation_role = "member";
  f.language = language;
  return f;
}

// Guards former ids, leading "#", sub-heading anchors, the introduction printed once, refusals.
TEST(HelpRead, PagesAndSectionsAreFound) {
  const HelpBundle bundle = reading_fixture(10, 10);
  const auto former = read_help_page(bundle, " automations ", "", facts()).value();
  EXPECT_NE(former.text.find("page: flows  audience=user  requires=none  available=yes\n"), std::string::npos);

  const auto sub = read_help_page(bundle, "flows", "##step-kinds", facts()).value();
  EXPECT_EQ(sub.sources, (std::vector<std::pair<std::string, std::string>>{{"flows", "intro"}, {"flows", "steps"}}));
  EXPECT_NE(sub.text.find("link: ruk-app:/organisations/o1/help/flows#steps\n"), std::string::npos);
  EXPECT_EQ(sub.label, "Looked up Ruk help: Flows: Steps");

  EXPECT_EQ(read_help_page(bundle, "flows", "intro", facts()).value().sources.size(), 1U);
  EXPECT_EQ(read_help_page(bundle, "nowhere", "", facts()).error(),
            "No help page nowhere. search_ruk_help with an empty query lists the pages.");
  EXPECT_EQ(read_help_page(bundle, "flows", "missing", facts()).error(),
            "The page flows has no section missing. Its sections: intro, steps, short.");
}

// Guards the budget: sections past 12,000 bytes go to the list, a shorter later one still fits,
// and an empty introduction lets the next section in whatever its size.
TEST(HelpRead, AWholePageKeepsToItsBudget) {
  const auto over = read_help_page(reading_fixture(12'000, 100), "flows", "", facts()).value();
  EXPECT_EQ(over.sources.size(), 2U);  // intro and short
  EXPECT_NE(over.text.find("more sections (read each with read_ruk_help):\n- section=steps: Steps\n"),
            std::string::npos);
  const auto whole = read_help_page(reading_fixture(11'000, 100), "flows", "", facts()).value();
  EXPECT_EQ(whole.sources.size(), 3U);
  const auto empty_intro = read_help_page(reading_fixture(20'000, 100, ""), "flows", "", facts()).value();
  EXPECT_EQ(empty_intro.sources.size(), 2U);  // intro and steps; short no longer fits
}

// Guards the text's language note and the links: resolving ones open in the app, the others
// keep their label.
TEST(HelpRead, LinksAndLanguage) {
  const HelpBundle bundle = reading_fixture(10, 10);
  const auto german = read_help_page(bundle, "links", "", facts(HelpLanguage::kDe)).value();
  EXPECT_NE(german.text.find("interface_language=\"de\" body_language=\"en\">"), std::string::npos);
  EXPECT_NE(german.text.find("[Flows](ruk-app:/organisations/o1/help/flows#step-kinds) gone bad anchor chat pic"),
            std::string::npos)
      << german.text;
  HelpFacts in_space = facts();
  in_space.space_id = "s1";
  EXPECT_EQ(rewrite_help_links("[chat](app:space-chat)", bundle, in_space),
            "[chat](ruk-app:/organisations/o1/spaces/s1/chat)");
}

}  // namespace
}  // namespace ruk::help
