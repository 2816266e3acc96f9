// What every help answer says about where it comes from and whether what it describes can be used
// here and now: the header, the fixed feature table, the availability note and its short texts.
// Pure functions over the facts of one call; the release text is read once per process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/core/help/help_bundle.hpp"

namespace ruk::help {

// The facts of one help call, as the agent's tool layer gathers them.
struct HelpFacts {
  std::string organisation_id;
  std::string organisation_role;
  std::optional<std::string> space_role;
  bool administers = false;
  // The features this installation knows and whether each is available now.
  std::vector<std::pair<std::string, bool>> features;
  // Why a switched-on feature is unavailable right now.
  std::vector<std::pair<std::string, std::string>> reasons;
  std::optional<std::string> space_id;  // the space of the conversation
  HelpLanguage language = HelpLanguage::kEn;
};

struct HelpFeature {
  std::string_view key;
  std::string_view title;
  std::string_view switch_name;
};
[[nodiscard]] std::optional<HelpFeature> find_help_feature(std::string_view key);

enum class Availability : std::uint8_t { kSwitchedOff, kUnavailable, kAdministratorsTask, kCouldNotCheck, kAvailable };

struct AvailabilityNote {
  Availability kind = Availability::kAvailable;
  std::optional<std::string> text;  // none when available
  friend bool operator==(const AvailabilityNote&, const AvailabilityNote&) = default;
};

// RUK_VERSION unless blank, else the release this help was written for.
[[nodiscard]] const std::string& help_release();
// The release text from an environment value (the rule behind help_release).
[[nodiscard]] std::string help_release_from(std::optional<std::string_view> value);

[[nodiscard]] std::string help_header(const HelpFacts& facts, const HelpBundle& bundle, std::string_view extra);
[[nodiscard]] std::string requires_text(const std::vector<std::string>& page_keys,
                                        const std::vector<std::string>* section_keys);
[[nodiscard]] AvailabilityNote availability_note(const HelpFacts& facts, const std::vector<std::string>& keys,
                                                 HelpAudience audience);
[[nodiscard]] std::string availability_text(Availability kind);

}  // namespace ruk::help
