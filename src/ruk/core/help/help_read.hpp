// Reading one help page, or one section of it with the page's introduction, as Markdown for the
// agent: the page found by its id or a former one, a size budget for a whole page, and help and
// app links turned into links that open in the app. Never throws; keeps nothing between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/help/help_availability.hpp"
#include "ruk/core/help/help_bundle.hpp"

namespace ruk::help {

// A whole page prints sections while their bodies stay below this many bytes together.
inline constexpr std::size_t kHelpPageBudget = 12'001;

struct HelpReadResult {
  std::string text;
  std::string label;
  std::vector<std::pair<std::string, std::string>> sources;
  std::vector<AvailabilityNote> notes;
};

[[nodiscard]] const HelpPage* find_help_page(const std::vector<HelpPage>& pages, std::string_view id);
// The app path of a named app page, none when unknown or (space-scoped) without a space.
[[nodiscard]] std::optional<std::string> resolve_app_page(const std::vector<HelpAppPage>& app_pages,
                                                          std::string_view name, std::string_view organisation_id,
                                                          const std::optional<std::string>& space_id);
[[nodiscard]] std::string rewrite_help_links(std::string_view text, const HelpBundle& bundle, const HelpFacts& facts);
// The refusal text when the page or the section is not there.
[[nodiscard]] Result<HelpReadResult, std::string> read_help_page(const HelpBundle& bundle, std::string_view page,
                                                                 std::string_view section, const HelpFacts& facts);

}  // namespace ruk::help
