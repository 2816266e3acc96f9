// The skills a space offers to one of its agents (from the packages the space uses, first
// declaration of an id winning, filtered by agent and by the apps available) and reading a
// skill's main or supporting file as text. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"

namespace ruk::domain {

struct OfferedSkill {
  SkillEntry skill;
  PackageVersionKey version;  // the package version it comes from
  friend bool operator==(const OfferedSkill&, const OfferedSkill&) = default;
};

struct SkillFile {
  std::string text;
  std::vector<std::string> files;  // the skill's supporting files
};

// Needs `read_content` on the space.
[[nodiscard]] SpaceResult<std::vector<OfferedSkill>> skills_for_agent(const SpaceServices& services,
                                                                      const Caller& caller,
                                                                      const std::string& organisation_id,
                                                                      const std::string& workspace_id,
                                                                      const std::string& agent_id);

// The main file, or the supporting file of exactly that name (404 "<name> isn't one of the skill's
// files" otherwise, and for a file missing from the package); 422 "not_text" for content that is
// not UTF-8.
[[nodiscard]] SpaceResult<SkillFile> read_skill_file(const SpaceServices& services, const OfferedSkill& skill,
                                                     const std::optional<std::string>& file_name);

// True when the list is empty or holds the text exactly.
[[nodiscard]] bool list_allows(const std::vector<std::string>& list, std::string_view text);

}  // namespace ruk::domain
