#include "ruk/core/help/help_bundle.hpp"

#include <array>

#include "ruk/core/help/help_words.hpp"

namespace ruk::help {

namespace {

constexpr std::array<std::string_view, kHelpLanguages> kCodes = {"en", "de", "fr", "es", "it", "el", "hu"};

HelpSearchIndex build_index(HelpLanguage language, const std::vector<HelpPage>& pages,
                            const std::vector<std::vector<bool>>& written) {
  HelpSearchIndex index;
  index.language = language;
  const auto at = static_cast<std::size_t>(language);
  double total_length = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!written[p][at]) continue;
    const HelpPageVersion& version = pages[p].versions[at];
    for (std::size_t s = 0; s < version.sections.size(); ++s) {
      const HelpSection& section = version.sections[s];
      HelpIndexEntry entry;
      entry.page = p;
      entry.section = s;
      // The page's title counts for its introduction, a section's own title for the section.
      const std::string& title = s == 0 ? version.title : section.title;
      const auto terms = help_terms(language, title + "\n" + section.body);
      for (const auto& term : terms) entry.term_frequencies[term] += 1;
      entry.length = static_cast<float>(terms.size());
      for (const auto& [term, count] : entry.term_frequencies) index.document_frequencies[term] += 1;
      total_length += entry.length;
      index.entries.push_back(std::move(entry));
    }
  }
  if (!index.entries.empty()) index.average_length = static_cast<float>(total_length / static_cast<double>(index.entries.size()));
  return index;
}

}  // namespace

std::string_view help_language_code(HelpLanguage language) { return kCodes[static_cast<std::size_t>(language)]; }

HelpLanguage help_language_of(std::string_view code) {
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    if (kCodes[i] == code) return static_cast<HelpLanguage>(i);
  return HelpLanguage::kEn;
}

std::string_view help_audience_name(HelpAudience audience) {
  switch (audience) {
    case HelpAudience::kUser: return "user";
    case HelpAudience::kAdmin: return "admin";
    case HelpAudience::kDeveloper: return "developer";
  }
  return "user";
}

const HelpPageVersion& HelpPage::version(HelpLanguage language) const {
  const auto at = static_cast<std::size_t>(language);
  return at < versions.size() ? versions[at] : versions.front();
}

HelpBundle build_help_bundle(std::string id, std::vector<HelpAppPage> app_pages, std::vector<HelpPage> pages) {
  std::vector<std::vector<bool>> written(pages.size(), std::vector<bool>(kHelpLanguages, false));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::vector<HelpPageVersion> given = std::move(pages[p].versions);
    if (given.empty()) given.emplace_back();
    std::vector<HelpPageVersion> versions(kHelpLanguages, given.front());
    for (auto& version : given) {
      const auto at = static_cast<std::size_t>(version.language);
      written[p][at] = true;
      versions[at] = std::move(version);
    }
    pages[p].versions = std::move(versions);
  }
  HelpBundle bundle{std::move(id), std::move(app_pages), std::move(pages), {}};
  for (std::size_t l = 0; l < kHelpLanguages; ++l) {
    bool any = false;
    for (const auto& row : written) any = any || row[l];
    if (any) bundle.indexes.push_back(build_index(static_cast<HelpLanguage>(l), bundle.pages, written));
  }
  return bundle;
}

}  // namespace ruk::help
