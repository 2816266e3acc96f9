// The built-in help as loaded: pages in up to seven languages cut into sections, the app places
// pages link to, and one term index per language. Built once, then only read: share it freely.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ruk::help {

// The seven languages in their fixed order (their index). Anything else counts as English.
enum class HelpLanguage : std::uint8_t { kEn, kDe, kFr, kEs, kIt, kEl, kHu };
inline constexpr std::size_t kHelpLanguages = 7;
[[nodiscard]] std::string_view help_language_code(HelpLanguage language);
// "en" ... "hu"; English for any other text.
[[nodiscard]] HelpLanguage help_language_of(std::string_view code);

enum class HelpAudience : std::uint8_t { kUser, kAdmin, kDeveloper };
[[nodiscard]] std::string_view help_audience_name(HelpAudience audience);

struct HelpHeading {
  std::string id;
  int level = 2;
};

struct HelpSection {
  std::string id;
  std::string title;
  std::vector<std::string> requires_keys;
  std::string body;  // Markdown
};

struct HelpPageVersion {
  std::string title;
  std::string summary;
  std::string heading;
  std::vector<HelpHeading> headings;
  std::vector<HelpSection> sections;  // the first is the introduction, "intro"
  HelpLanguage language = HelpLanguage::kEn;
};

struct HelpPage {
  std::string id;
  std::vector<std::string> requires_keys;
  std::vector<std::string> app_links;
  // One per language, at the language's index (an untranslated one carries the English text).
  std::vector<HelpPageVersion> versions;
  HelpAudience audience = HelpAudience::kUser;

  [[nodiscard]] const HelpPageVersion& version(HelpLanguage language) const;
};

enum class HelpAppScope : std::uint8_t { kOrganisation, kSpace };
struct HelpAppPage {
  std::string name;
  std::string path;  // ":orgId" and ":wsId" stand for the organisation and the space
  HelpAppScope scope = HelpAppScope::kOrganisation;
};

struct HelpIndexEntry {
  std::unordered_map<std::string, float> term_frequencies;
  std::size_t page = 0;
  std::size_t section = 0;
  float length = 0;
  float weight = 1;
};

struct HelpSearchIndex {
  std::vector<HelpIndexEntry> entries;
  std::unordered_map<std::string, float> document_frequencies;
  float average_length = 0;
  HelpLanguage language = HelpLanguage::kEn;
};

struct HelpBundle {
  std::string id;
  std::vector<HelpAppPage> app_pages;
  std::vector<HelpPage> pages;
  std::vector<HelpSearchIndex> indexes;
};

// Fills every page's seven versions (a page's `versions` holds those written, English first; the
// missing languages get the English text) and builds the index of each language that has a page written
// in it, with the same normalisation, stop words and five-character terms as the queries.
[[nodiscard]] HelpBundle build_help_bundle(std::string id, std::vector<HelpAppPage> app_pages,
                                           std::vector<HelpPage> pages);

// The help that ships with the app.
[[nodiscard]] const HelpBundle& builtin_help_bundle();

}  // namespace ruk::help
