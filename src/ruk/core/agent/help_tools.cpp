#include "ruk/core/agent/help_tools.hpp"

#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/tool_input_records.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

bj::array build_help_tools() {
  bj::array tools;
  tools.push_back(tool_definition(
      "search_ruk_help",
      "Search Ruk's own documentation: how Ruk works and how to do something in it. Returns up to five sections with "
      "their page, section, availability in this installation and a snippet. An empty query returns the list of all "
      "pages.",
      bj::object{{"query", typed_schema("string", "The question or its key words, in any language; empty for the "
                                                  "list of pages.")}}));
  tools.push_back(tool_definition(
      "read_ruk_help",
      "Read a page of Ruk's documentation in the language of the person's interface: one section with the page's "
      "introduction, or the page from its start with the list of its remaining sections.",
      bj::object{{"page", typed_schema("string", "A page id from search_ruk_help.")},
                 {"section", typed_schema("string", "A section from search_ruk_help; empty for the page from its start.")}}));
  return tools;
}

// The length of a UTF-8 sequence from its lead byte (a stray byte counts as one).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The bytes a character takes inside a JSON string.
std::size_t escaped_size(std::string_view character) {
  const auto c = static_cast<unsigned char>(character.front());
  if (character.size() > 1) return character.size();
  if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return 2;
  if (c < 0x20) return 6;
  return 1;
}

Result<std::tuple<std::string, std::string, std::uint64_t>, std::string> read_skill_input(const bj::value& value) {
  const bj::object input = RUK_TRY(read_strict_input(value, inputs::kSkillRead));
  std::string skill = RUK_TRY(input_string(input, "skill"));
  std::string file = RUK_TRY(input_string_or(input, "file", ""));
  const auto* given = input.if_contains("offset");
  const std::uint64_t offset = given == nullptr ? 0 : given->to_number<std::uint64_t>();
  return std::tuple{std::move(skill), std::move(file), offset};
}

}  // namespace

bool is_help_tool(std::string_view name) { return name == "search_ruk_help" || name == "read_ruk_help"; }

const bj::array& help_tool_definitions() {
  static const bj::array tools = build_help_tools();
  return tools;
}

const bj::object& read_skill_definition() {
  static const bj::object definition = tool_definition(
      "read_skill",
      "Read a skill of the <ruk_skills> block: its Markdown and the list of its supporting files, or one of those "
      "files.",
      bj::object{
          {"skill", typed_schema("string", "A skill id from <ruk_skills>.")},
          {"file", typed_schema("string", "A supporting file the skill lists, exactly as listed; empty for the skill "
                                          "itself.")},
          {"offset", typed_schema("integer", "The character to start from: 0, or the next_offset of the previous page.")},
      });
  return definition;
}

ToolOutcome run_read_skill(const std::vector<WorkspaceSkill>& skills, SkillTexts& texts, const bj::value& input) {
  auto read = read_skill_input(input);
  if (!read) return tool_error_result("invalid_input", read.error());
  const auto& [skill_id, file, offset] = *read;

  const WorkspaceSkill* skill = nullptr;
  for (const auto& candidate : skills) {
    if (candidate.id == skill_id) {
      skill = &candidate;
      break;
    }
  }
  if (!skill)
    return tool_error_result("unknown_skill", fmt::format("no skill {}: use an id of the <ruk_skills> block", skill_id));

  auto text = texts.read_skill_text(*skill, file);
  if (!text) return tool_error_result(text.error().code, text.error().message);
  const std::string whole = lossy_utf8(*text);

  bj::object result{{"skill", skill->id}};
  const char* page_key = "markdown";
  if (file.empty()) {
    bj::array files;
    for (const auto& f : skill->files) files.push_back(bj::value(f));
    result["markdown"] = "";
    result["files"] = std::move(files);
  } else {
    page_key = "content";
    result["file"] = file;
    result["content"] = "";
  }
  const std::size_t measured = write_sorted(result).size();
  const std::size_t budget = measured + 32 > kSkillReplyBudget ? 0 : kSkillReplyBudget - 32 - measured;

  // Skip `offset` characters, then take characters while their escaped sizes fit the budget.
  std::size_t at = 0;
  std::uint64_t skipped = 0;
  while (at < whole.size() && skipped < offset) {
    at += sequence_length(static_cast<unsigned char>(whole[at]));
    ++skipped;
  }
  const std::size_t page_start = std::min(at, whole.size());
  std::size_t used = 0;
  std::uint64_t taken = 0;
  while (at < whole.size()) {
    const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(whole[at])), whole.size() - at);
    const std::size_t size = escaped_size(std::string_view(whole).substr(at, n));
    if (taken > 0 && used + size > budget) break;
    used += size;
    at += n;
    ++taken;
  }
  result[page_key] = std::string_view(whole).substr(page_start, at - page_start);
  if (at < whole.size()) result["next_offset"] = offset + taken;
  return tool_result_from_value(std::move(result), false, fmt::format("Read the skill {}", skill->id));
}

void HelpFacts::set(std::string_view key, bool value) {
  for (auto& [k, v] : features) {
    if (k == key) {
      v = value;
      return;
    }
  }
  features.emplace_back(std::string(key), value);
}

void HelpFacts::set_text(std::string_view key, std::string text) {
  for (auto& [k, v] : texts) {
    if (k == key) {
      v = std::move(text);
      return;
    }
  }
  texts.emplace_back(std::string(key), std::move(text));
}

std::optional<bool> HelpFacts::feature(std::string_view key) const {
  for (const auto& [k, v] : features) {
    if (k == key) return v;
  }
  return std::nullopt;
}

HelpFacts gather_help_facts(const HelpContext& context) {
  HelpFactSources& sources = *context.sources;
  HelpFacts facts;
  facts.locale = context.locale;
  if (context.user_id && context.space_id) facts.role = sources.member_role(context.organisation_id, *context.space_id, *context.user_id);
  facts.may_administer = (context.user_id && sources.is_organisation_admin(context.organisation_id, *context.user_id)) ||
                         facts.role == "admin";
  const SandboxAvailability sandbox = sources.sandbox_availability();
  facts.sandbox = sandbox.state;

  for (const std::string_view gate :
       {"conversations_people", "conversations_channels", "conversations_asks", "conversations_mirror"}) {
    facts.set(gate, sources.release_gate_open(gate));
  }
  const HelpSettings s = sources.settings();
  const bool workflows = s.flows && !s.flows_excluded;
  facts.set("workflows", workflows);
  facts.set("workflows_connections", workflows && s.workflows_connections);
  facts.set("workflows_authoring", workflows && s.workflows_authoring);
  facts.set("workflows_extended", workflows && s.workflows_extended);
  facts.set("workflows_paths", workflows && s.workflows_paths);
  facts.set("collections", context.space_id && !context.flow_step && s.collections && !s.flows_excluded);
  facts.set("inbound_email", s.flows && s.inbound_email && s.inbound_email_configured);
  facts.set("sandbox", sandbox.state == HelpFacts::Sandbox::kAvailable);
  if (sandbox.state == HelpFacts::Sandbox::kUnavailable && sandbox.reason) facts.set_text("sandbox", *sandbox.reason);
  facts.set("signup", s.signup_allowed && s.signup);
  facts.set("email", s.email_jobs);
  facts.set("members", s.members);
  facts.set("passkeys", s.passkeys);
  facts.set("totp", s.totp);
  facts.set("magic_link", s.magic_link);
  facts.set("org_idps", s.org_idps);
  facts.set("org_login_policy", s.org_login_policy);
  facts.set("scim", !s.flows_excluded);
  facts.set("connectors", s.connectors);
  facts.set("connector_google", s.connector_google);
  facts.set("connector_microsoft", s.connector_microsoft);
  facts.set("integrations", s.slack || s.teams);
  facts.set("integration_slack", s.slack);
  facts.set("integration_teams", s.teams);
  facts.set("mistral", s.mistral);
  return facts;
}

ToolOutcome run_help_tool(const HelpContext& context, std::string_view name, const bj::value& input) {
  if (name == "search_ruk_help") {
    auto fields = read_strict_input(input, inputs::kHelpSearch);
    if (!fields) return tool_input_error(fields.error());
    auto query = input_string(*fields, "query");
    if (!query) return tool_input_error(query.error());
    const HelpFacts facts = gather_help_facts(context);
    HelpIndex::Answer answer = context.index->search_help(*query, facts);
    return tool_result_from_value(bj::value(answer.text), false, std::move(answer.summary));
  }
  if (name == "read_ruk_help") {
    auto fields = read_strict_input(input, inputs::kHelpRead);
    if (!fields) return tool_input_error(fields.error());
    auto page = input_string(*fields, "page");
    if (!page) return tool_input_error(page.error());
    auto section = input_string(*fields, "section");
    if (!section) return tool_input_error(section.error());
    const HelpFacts facts = gather_help_facts(context);
    auto text = context.index->read_help_page(*page, *section, facts);
    if (!text) return tool_error_result("not_found", text.error());
    return tool_result_from_value(bj::value(*text), false, fmt::format("Read the help page {}", *page));
  }
  return unknown_tool(name);
}

}  // namespace ruk::agent
