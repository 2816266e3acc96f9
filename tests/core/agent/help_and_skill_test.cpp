#include "ruk/core/agent/help_tools.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;

class FixedTexts final : public SkillTexts {
 public:
  std::string text;
  Result<std::string, ToolFailure> read_skill_text(const WorkspaceSkill& skill, std::string_view file) override {
    if (!file.empty() && std::find(skill.files.begin(), skill.files.end(), file) == skill.files.end())
      return fail(ToolFailure{"not_found", std::string(file) + " isn't one of the skill's files", 404});
    return text;
  }
};

bj::object result_of(const ToolOutcome& outcome) { return json::parse(outcome.content).value().as_object(); }

const std::vector<WorkspaceSkill> kSkills = {WorkspaceSkill{"crm-howto", "CRM", "d", {}, {}, {}, {"ref.md"}}};

TEST(ReadSkill, PagesByCharactersWithinTheBudget) {
  FixedTexts texts;
  texts.text = std::string(30'000, 'a');
  const auto first = run_read_skill(kSkills, texts, json::parse(R"({"skill":"crm-howto"})").value());
  ASSERT_FALSE(first.is_error) << first.content;
  EXPECT_EQ(first.summary, "Read the skill crm-howto");
  EXPECT_LE(first.content.size(), 20'000U);
  const auto page = result_of(first);
  const auto next = page.at("next_offset").as_int64();
  EXPECT_EQ(static_cast<std::size_t>(next), page.at("markdown").as_string().size());
  EXPECT_EQ(page.at("files").as_array().size(), 1U);

  // Line feeds and quotes count twice: the page holds fewer characters.
  texts.text = std::string(30'000, '\n');
  const auto escaped = result_of(run_read_skill(kSkills, texts, json::parse(R"({"skill":"crm-howto"})").value()));
  EXPECT_LT(escaped.at("next_offset").as_int64(), next);

  // Multibyte characters are never cut; the offset counts characters.
  texts.text = "ééé";
  const auto tail = result_of(run_read_skill(kSkills, texts, json::parse(R"(["crm-howto","",1])").value()));
  EXPECT_EQ(tail.at("markdown").as_string(), "éé");
  EXPECT_FALSE(tail.contains("next_offset"));
  const auto end = result_of(run_read_skill(kSkills, texts, json::parse(R"(["crm-howto","",3])").value()));
  EXPECT_EQ(end.at("markdown").as_string(), "");
  EXPECT_FALSE(end.contains("next_offset"));
}

TEST(ReadSkill, Refusals) {
  FixedTexts texts;
  struct Case {
    std::string input;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {R"({"skill":"nope"})", "unknown_skill", "no skill nope: use an id of the <ruk_skills> block"},
      {R"({"skill":"crm-howto","file":"other.md"})", "not_found", "other.md isn't one of the skill's files"},
      {R"({"file":"x"})", "invalid_input", "missing field `skill`"},
  };
  for (const auto& c : cases) {
    const auto outcome = run_read_skill(kSkills, texts, json::parse(c.input).value());
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.summary, c.message);
    EXPECT_EQ(result_of(outcome).at("error").at("code"), c.code.c_str());
  }
  texts.text = "body";
  const auto file = result_of(run_read_skill(kSkills, texts, json::parse(R"({"skill":"crm-howto","file":"ref.md"})").value()));
  EXPECT_EQ(file.at("content"), "body");
  EXPECT_EQ(file.at("file"), "ref.md");
}

class Sources final : public HelpFactSources {
 public:
  std::optional<std::string> role;
  bool admin = false;
  SandboxAvailability sandbox;
  std::optional<std::string> member_role(const std::string&, const std::string&, const std::string&) override { return role; }
  bool is_organisation_admin(const std::string&, const std::string&) override { return admin; }
  SandboxAvailability sandbox_availability() override { return sandbox; }
  bool release_gate_open(std::string_view feature) override { return feature == "conversations_people"; }
  HelpSettings settings() override {
    HelpSettings s;
    s.flows = true;
    s.collections = true;
    return s;
  }
};

class Index final : public HelpIndex {
 public:
  int reads = 0;
  Answer search_help(std::string_view question, const HelpFacts&) override { return {"hits for " + std::string(question), "Searched"}; }
  Result<std::string, std::string> read_help_page(std::string_view page, std::string_view, const HelpFacts&) override {
    ++reads;
    if (page != "flows") return fail("No help page " + std::string(page));
    return std::string("page text");
  }
};

TEST(HelpFacts, FollowTheCallerAndTheInstallation) {
  auto sources = std::make_shared<Sources>();
  HelpContext context{std::make_shared<Index>(), sources, "o", "s", "u", "de", false};

  sources->admin = true;  // an owner who is no member of the space
  auto facts = gather_help_facts(context);
  EXPECT_FALSE(facts.role);
  EXPECT_TRUE(facts.may_administer);

  sources->admin = false;
  sources->role = "editor";
  sources->sandbox = {HelpFacts::Sandbox::kUnavailable, "the sandbox's isolation check fails: the sandbox nodes use swap"};
  facts = gather_help_facts(context);
  EXPECT_EQ(facts.role, "editor");
  EXPECT_FALSE(facts.may_administer);
  EXPECT_EQ(facts.feature("sandbox"), false);
  ASSERT_EQ(facts.texts.size(), 1U);
  EXPECT_EQ(facts.texts[0].second, "the sandbox's isolation check fails: the sandbox nodes use swap");
  EXPECT_EQ(facts.features.size(), 28U);
  EXPECT_EQ(facts.features.front().first, "conversations_people");
  EXPECT_EQ(facts.features.back().first, "mistral");
  EXPECT_EQ(facts.feature("workflows"), true);
  EXPECT_EQ(facts.feature("collections"), true);
  context.flow_step = true;
  EXPECT_EQ(gather_help_facts(context).feature("collections"), false);
}

TEST(HelpTools, ReadOrRefuse) {
  auto index = std::make_shared<Index>();
  HelpContext context{index, std::make_shared<Sources>(), "o", std::nullopt, "u", "en", false};
  auto search = run_help_tool(context, "search_ruk_help", json::parse(R"({"query":"flows"})").value());
  EXPECT_EQ(search.content, "hits for flows");
  EXPECT_EQ(search.summary, "Searched");

  auto no_page = run_help_tool(context, "read_ruk_help", json::parse(R"({"section":""})").value());
  EXPECT_TRUE(no_page.is_error);
  EXPECT_TRUE(no_page.summary.starts_with("Invalid tool input: missing field `page`"));
  EXPECT_EQ(index->reads, 0);

  auto unknown = run_help_tool(context, "read_ruk_help", json::parse(R"({"page":"x","section":""})").value());
  EXPECT_EQ(unknown.summary, "No help page x");
  EXPECT_TRUE(unknown.content.find("\"not_found\"") != std::string::npos);
}

}  // namespace
}  // namespace ruk::agent
