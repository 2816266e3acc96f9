#include "ruk/core/help/help_search.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/file_links.hpp"
#include "ruk/core/help/help_words.hpp"

namespace ruk::help {

namespace {

constexpr double kK1Plus1 = 2.2;
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
constexpr std::size_t kSnippetChars = 280;

std::string replace_links_by_labels(std::string_view text, std::string_view prefix) {
  const auto links = agent::find_prefixed_links(text, prefix);
  std::string out;
  std::size_t at = 0;
  for (const auto& link : links) {
    out.append(text.substr(at, link.start - at));
    out.append(link.label);
    at = link.end;
  }
  out.append(text.substr(at));
  return out;
}

std::vector<std::string_view> paragraphs_of(std::string_view body) {
  std::vector<std::string_view> paragraphs;
  std::size_t at = 0;
  while (at <= body.size()) {
    const auto next = body.find("\n\n", at);
    const auto piece = trim_unicode_whitespace(body.substr(at, next == std::string_view::npos ? body.size() - at : next - at));
    if (!piece.empty()) paragraphs.push_back(piece);
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  return paragraphs;
}

std::string first_paragraph(std::string_view body) {
  return std::string(trim_unicode_whitespace(body.substr(0, body.find("\n\n"))));
}

// The paragraph holding the most of the question's words; on a tie the later one.
std::string_view snippet_paragraph(std::string_view body, std::string_view question) {
  const auto words = normalise_help_query(question);
  std::string_view best;
  std::size_t best_count = 0;
  for (auto paragraph : paragraphs_of(body)) {
    const auto own = normalise_help_query(paragraph);
    const std::set<std::string> present(own.begin(), own.end());
    std::size_t count = 0;
    for (const auto& word : words) count += present.contains(word) ? 1 : 0;
    if (count >= best_count) {
      best = paragraph;
      best_count = count;
    }
  }
  return best;
}

}  // namespace

double help_idf(const HelpSearchIndex& index, const std::string& term) {
  const double n = static_cast<double>(index.entries.size());
  const auto found = index.document_frequencies.find(term);
  const double df = found == index.document_frequencies.end() ? 0.0 : found->second;
  return std::log((n - df + 0.5) / (df + 0.5) + 1.0);
}

std::vector<HelpHit> score_help(const HelpBundle& bundle, std::string_view question) {
  std::map<std::pair<std::size_t, std::size_t>, double> best;
  for (const auto& index : bundle.indexes) {
    auto terms = help_terms(index.language, question);
    std::ranges::sort(terms);
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    if (terms.empty()) continue;
    std::vector<double> idfs;
    double full = 0;
    for (const auto& term : terms) {
      idfs.push_back(help_idf(index, term));
      full += idfs.back() * kK1Plus1;
    }
    if (!(full > 0)) continue;
    for (const auto& entry : index.entries) {
      const double norm = kK1 * (kB * entry.length / index.average_length + (1 - kB));
      double score = 0;
      for (std::size_t t = 0; t < terms.size(); ++t) {
        const auto tf = entry.term_frequencies.find(terms[t]);
        if (tf == entry.term_frequencies.end()) continue;
        score += idfs[t] * tf->second * kK1Plus1 / (tf->second + norm);
      }
      if (!(score > 0)) continue;
      const double relevance = score * entry.weight / full;
      auto& kept = best[{entry.page, entry.section}];
      kept = std::max(kept, relevance);
    }
  }
  std::vector<HelpHit> hits;
  for (const auto& [place, relevance] : best)
    if (relevance >= kHelpMinRelevance) hits.push_back({place.first, place.second, relevance});
  std::ranges::stable_sort(hits, [](const HelpHit& a, const HelpHit& b) { return a.relevance > b.relevance; });
  if (hits.size() > kHelpMaxSections) hits.resize(kHelpMaxSections);
  return hits;
}

std::string help_page_path(std::string_view organisation_id, std::string_view page_id,
                           std::optional<std::string_view> section_id) {
  std::string path = "/organisations/" + std::string(organisation_id) + "/help/" + std::string(page_id);
  if (section_id) path += "#" + std::string(*section_id);
  return path;
}

std::string strip_help_links(std::string_view text) {
  return replace_links_by_labels(replace_links_by_labels(text, "help:"), "app:");
}

std::string clean_help_paragraph(std::string_view text) {
  const std::string stripped = strip_help_links(text);
  std::string collapsed;
  bool space = false;
  for (std::size_t i = 0; i < stripped.size(); ++i) {
    const auto c = static_cast<unsigned char>(stripped[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = !collapsed.empty();
      continue;
    }
    if (space) collapsed += ' ';
    space = false;
    collapsed += stripped[i];
  }
  if (count_code_points(collapsed) <= kSnippetChars) return collapsed;
  return first_code_points(collapsed, kSnippetChars) + "\xE2\x80\xA6";
}

void help_page_list(const std::vector<HelpPage>& pages, const HelpFacts& facts, std::string& out) {
  out += "pages (read one with read_ruk_help):\n";
  for (const auto& page : pages) {
    const HelpPageVersion& version = page.version(facts.language);
    const auto note = availability_note(facts, page.requires_keys, page.audience);
    out += "- page=" + page.id + " audience=" + std::string(help_audience_name(page.audience)) + " " +
           availability_text(note.kind) + ": " + version.title + ". " + version.summary + "\n";
  }
}

HelpSearchResult search_help(const HelpBundle& bundle, std::string_view question, const HelpFacts& facts) {
  HelpSearchResult answer;
  const std::string_view trimmed = trim_unicode_whitespace(question);
  if (trimmed.empty()) {
    answer.text = help_header(facts, bundle, "");
    help_page_list(bundle.pages, facts, answer.text);
    answer.text += "</ruk_help>";
    answer.label = "Listed Ruk's help pages";
    answer.result = "match";
    return answer;
  }

  const auto hits = score_help(bundle, trimmed);
  answer.result = hits.empty() ? "no_match" : hits.front().relevance < kHelpStrongRelevance ? "weak" : "match";
  answer.text = help_header(facts, bundle, " result=\"" + answer.result + "\"");
  std::vector<std::string> labelled_pages;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const HelpPage& page = bundle.pages[hits[i].page];
    const HelpPageVersion& version = page.version(facts.language);
    const HelpSection& section = version.sections[hits[i].section];
    std::vector<std::string> keys = page.requires_keys;
    keys.insert(keys.end(), section.requires_keys.begin(), section.requires_keys.end());
    const auto note = availability_note(facts, keys, page.audience);
    std::string& out = answer.text;
    out += std::to_string(i + 1) + ". page=" + page.id + " section=" + section.id +
           " match=" + (hits[i].relevance < kHelpStrongRelevance ? "weak" : "match") +
           " audience=" + std::string(help_audience_name(page.audience)) +
           " requires=" + requires_text(page.requires_keys, &section.requires_keys) + " " +
           availability_text(note.kind) + "\n";
    out += "   title: " + version.title + (section.title.empty() ? "" : ": " + section.title) + "\n";
    if (note.text) {
      out += "   note: " + *note.text + "\n";
      answer.notes.push_back(note);
    }
    out += "   link: ruk-app:" + help_page_path(facts.organisation_id, page.id, section.id) + "\n";
    for (const auto& name : page.app_links) {
      const auto app = std::ranges::find(bundle.app_pages, name, &HelpAppPage::name);
      if (app == bundle.app_pages.end()) continue;
      std::string path = app->path;
      auto replace = [&](std::string_view from, std::string_view to) {
        for (auto at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size()))
          path.replace(at, from.size(), to);
      };
      if (app->scope == HelpAppScope::kSpace && !facts.space_id) continue;
      replace(":orgId", facts.organisation_id);
      replace(":wsId", app->scope == HelpAppScope::kSpace ? *facts.space_id : "");
      out += "   in the app: ruk-app:" + path + "\n";
    }
    if (section.id != "intro")
      out += "   about the page: " + clean_help_paragraph(first_paragraph(version.sections.front().body)) + "\n";
    out += "   snippet: " + clean_help_paragraph(snippet_paragraph(section.body, trimmed)) + "\n";
    answer.sources.emplace_back(page.id, section.id);
    if (std::ranges::find(labelled_pages, page.id) == labelled_pages.end()) labelled_pages.push_back(page.id);
  }
  if (hits.empty()) {
    answer.text +=
        "Nothing in Ruk's documentation matches. Unless a page below covers the question, the documentation doesn't "
        "cover it.\n";
    help_page_list(bundle.pages, facts, answer.text);
  }
  answer.text += "</ruk_help>";
  if (hits.empty()) {
    answer.label = "Found nothing in Ruk help";
  } else {
    answer.label = "Searched Ruk help: ";
    for (std::size_t i = 0; i < labelled_pages.size(); ++i) answer.label += (i ? ", " : "") + labelled_pages[i];
  }
  return answer;
}

}  // namespace ruk::help
