// Searching the built-in help: the question's terms scored with BM25 in every language's index,
// the best five sections above the threshold, and the answer text the agent reads, with each
// section's place, availability, link and snippet. Never fails; keeps nothing between calls.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/core/help/help_availability.hpp"
#include "ruk/core/help/help_bundle.hpp"

namespace ruk::help {

inline constexpr double kHelpMinRelevance = 0.12;
inline constexpr double kHelpStrongRelevance = 0.35;
inline constexpr std::size_t kHelpMaxSections = 5;

struct HelpSearchResult {
  std::string text;
  std::string label;
  std::vector<std::pair<std::string, std::string>> sources;  // (page id, section id)
  std::vector<AvailabilityNote> notes;
  std::string result;  // "match", "weak" or "no_match"
};

// A scored section: its page and section index and its relevance.
struct HelpHit {
  std::size_t page = 0;
  std::size_t section = 0;
  double relevance = 0;
  friend bool operator==(const HelpHit&, const HelpHit&) = default;
};

[[nodiscard]] double help_idf(const HelpSearchIndex& index, const std::string& term);
// Every section of relevance at least 0.12, best first (ties by page, then section), at most five.
[[nodiscard]] std::vector<HelpHit> score_help(const HelpBundle& bundle, std::string_view question);
[[nodiscard]] HelpSearchResult search_help(const HelpBundle& bundle, std::string_view question, const HelpFacts& facts);
void help_page_list(const std::vector<HelpPage>& pages, const HelpFacts& facts, std::string& out);

// "/organisations/{organisation}/help/{page}" and "#{section}" when one is given.
[[nodiscard]] std::string help_page_path(std::string_view organisation_id, std::string_view page_id,
                                         std::optional<std::string_view> section_id);
// Every "help:" and then "app:" link (and image) replaced by its label.
[[nodiscard]] std::string strip_help_links(std::string_view text);
// Links removed, white space collapsed, cut to 280 characters with "…" when anything was cut.
[[nodiscard]] std::string clean_help_paragraph(std::string_view text);

}  // namespace ruk::help
