#include "ruk/core/help/help_read.hpp"

#include <algorithm>
#include <array>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/file_links.hpp"
#include "ruk/core/help/help_search.hpp"

namespace ruk::help {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kFormerIds = {{
    {"automations", "flows"},
    {"workspaces-and-roles", "spaces-and-roles"},
    {"workflow-file-reference", "flow-file-reference"},
}};

template <class Resolve>
std::string rewrite_prefixed(std::string_view text, std::string_view prefix, Resolve resolve) {
  std::string out;
  std::size_t at = 0;
  for (const auto& link : agent::find_prefixed_links(text, prefix)) {
    out.append(text.substr(at, link.start - at));
    const auto path = resolve(link.target);
    if (path && !link.is_image && !trim_unicode_whitespace(link.label).empty()) {
      out += "[" + std::string(link.label) + "](ruk-app:" + *path + ")";
    } else {
      out.append(link.label);
    }
    at = link.end;
  }
  out.append(text.substr(at));
  return out;
}

bool has_heading(const HelpPageVersion& version, std::string_view id) {
  return std::ranges::any_of(version.headings, [&](const HelpHeading& h) { return h.id == id; });
}

std::string join_ids(const std::vector<HelpSection>& sections) {
  std::string out;
  for (std::size_t i = 0; i < sections.size(); ++i) out += (i ? ", " : "") + sections[i].id;
  return out;
}

}  // namespace

const HelpPage* find_help_page(const std::vector<HelpPage>& pages, std::string_view id) {
  for (const auto& page : pages)
    if (page.id == id) return &page;
  for (const auto& [former, current] : kFormerIds)
    if (former == id) return find_help_page(pages, current);
  return nullptr;
}

std::optional<std::string> resolve_app_page(const std::vector<HelpAppPage>& app_pages, std::string_view name,
                                            std::string_view organisation_id,
                                            const std::optional<std::string>& space_id) {
  const auto app = std::ranges::find(app_pages, name, &HelpAppPage::name);
  if (app == app_pages.end()) return std::nullopt;
  if (app->scope == HelpAppScope::kSpace && !space_id) return std::nullopt;
  std::string path = app->path;
  auto replace = [&](std::string_view from, std::string_view to) {
    for (auto at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size()))
      path.replace(at, from.size(), to);
  };
  replace(":orgId", organisation_id);
  replace(":wsId", app->scope == HelpAppScope::kSpace ? std::string_view(*space_id) : std::string_view());
  return path;
}

std::string rewrite_help_links(std::string_view text, const HelpBundle& bundle, const HelpFacts& facts) {
  const std::string pages_done =
      rewrite_prefixed(text, "help:", [&](std::string_view target) -> std::optional<std::string> {
        const auto hash = target.find('#');
        const std::string_view id = target.substr(0, hash);
        const HelpPage* page = find_help_page(bundle.pages, id);
        if (!page) return std::nullopt;
        if (hash == std::string_view::npos) return help_page_path(facts.organisation_id, id, std::nullopt);
        const std::string_view anchor = target.substr(hash + 1);
        if (anchor != "intro" && !has_heading(page->versions.front(), anchor)) return std::nullopt;
        return help_page_path(facts.organisation_id, id, anchor);
      });
  return rewrite_prefixed(pages_done, "app:", [&](std::string_view name) {
    return resolve_app_page(bundle.app_pages, name, facts.organisation_id, facts.space_id);
  });
}

Result<HelpReadResult, std::string> read_help_page(const HelpBundle& bundle, std::string_view page_text,
                                                   std::string_view section_text, const HelpFacts& facts) {
  const std::string_view page_id = trim_unicode_whitespace(page_text);
  const HelpPage* page = find_help_page(bundle.pages, page_id);
  if (!page)
    return fail("No help page " + std::string(page_id) + ". search_ruk_help with an empty query lists the pages.");
  const HelpPageVersion& version = page->version(facts.language);

  std::string_view wanted = trim_unicode_whitespace(section_text);
  while (wanted.starts_with('#')) wanted.remove_prefix(1);
  const HelpSection* asked = nullptr;
  if (!wanted.empty()) {
    auto by_id = [&](std::string_view id) -> const HelpSection* {
      const auto found = std::ranges::find(version.sections, id, &HelpSection::id);
      return found == version.sections.end() ? nullptr : &*found;
    };
    asked = by_id(wanted);
    if (!asked) {
      const auto heading = std::ranges::find(version.headings, wanted, &HelpHeading::id);
      for (auto it = heading; it != version.headings.end(); --it) {
        if (it->level == 2) {
          asked = by_id(it->id);
          break;
        }
        if (it == version.headings.begin()) break;
      }
    }
    if (!asked)
      return fail("The page " + page->id + " has no section " + std::string(wanted) + ". Its sections: " +
                  join_ids(version.sections) + ".");
  }

  HelpReadResult answer;
  const std::string extra = version.language == facts.language
                                ? std::string()
                                : " body_language=\"" + std::string(help_language_code(version.language)) + "\"";
  std::string& out = answer.text;
  out = help_header(facts, bundle, extra);
  std::vector<std::string> keys = page->requires_keys;
  if (asked) keys.insert(keys.end(), asked->requires_keys.begin(), asked->requires_keys.end());
  const auto note = availability_note(facts, keys, page->audience);
  out += "page: " + page->id + "  audience=" + std::string(help_audience_name(page->audience)) +
         "  requires=" + requires_text(page->requires_keys, asked ? &asked->requires_keys : nullptr) + "  " +
         availability_text(note.kind) + "\n";
  if (note.text) {
    out += "note: " + *note.text + "\n";
    answer.notes.push_back(note);
  }
  out += "link: ruk-app:" +
         help_page_path(facts.organisation_id, page->id,
                        asked ? std::optional<std::string_view>(asked->id) : std::nullopt) +
         "\n";
  for (const auto& name : page->app_links)
    if (auto path = resolve_app_page(bundle.app_pages, name, facts.organisation_id, facts.space_id))
      out += "in the app: ruk-app:" + *path + "\n";
  out += "\n# " + version.heading + "\n\n";

  std::vector<const HelpSection*> printed;
  std::vector<const HelpSection*> more;
  if (asked) {
    printed.push_back(&version.sections.front());
    if (asked != &version.sections.front()) printed.push_back(asked);
  } else {
    std::size_t total = 0;
    for (const auto& section : version.sections) {
      if (total == 0 || total + section.body.size() < kHelpPageBudget) {
        printed.push_back(&section);
        total += section.body.size();
      } else {
        more.push_back(&section);
      }
    }
  }
  for (const HelpSection* section : printed) {
    if (!section->title.empty()) out += "## " + section->title + "\n\n";
    if (!asked && !section->requires_keys.empty()) {
      std::vector<std::string> section_keys = page->requires_keys;
      section_keys.insert(section_keys.end(), section->requires_keys.begin(), section->requires_keys.end());
      const auto section_note = availability_note(facts, section_keys, page->audience);
      out += "[this section: requires=" + requires_text(page->requires_keys, &section->requires_keys) + " " +
             availability_text(section_note.kind) + (section_note.text ? " note: " + *section_note.text : "") +
             "]\n\n";
      if (section_note.text) answer.notes.push_back(section_note);
    }
    out += rewrite_help_links(section->body, bundle, facts) + "\n\n";
    answer.sources.emplace_back(page->id, section->id);
  }
  if (!more.empty()) {
    out += "more sections (read each with read_ruk_help):\n";
    for (const HelpSection* section : more) out += "- section=" + section->id + ": " + section->title + "\n";
  }
  out += "</ruk_help>";
  answer.label = "Looked up Ruk help: " + version.title;
  if (asked && !asked->title.empty()) answer.label += ": " + asked->title;
  return answer;
}

}  // namespace ruk::help
