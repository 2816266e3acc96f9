// The space's skills written into the coding agent's home directory as a plugin in the agent's own
// format, so that its skill tool can load them. Files are private to the user (directories 0700,
// files 0600). Synchronous file writes; safe from any thread for distinct home directories.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::harness {

struct SkillToExport {
  std::string id;           // what the read_skill tool takes
  std::string description;  // in the turn's locale
  std::vector<std::string> apps;
  std::vector<std::string> extensions;
};

// What the skills area reads for a skill: its instructions and the names of its supporting files.
struct SkillContent {
  std::string instructions;  // bytes; invalid UTF-8 is replaced
  std::vector<std::string> supporting_files;
};

// Reads one skill; none when it can't be read (it is then left out without a message).
using SkillReader = std::function<std::optional<SkillContent>(const SkillToExport&)>;

// The text of a skill's SKILL.md.
[[nodiscard]] std::string skill_file_text(const SkillToExport& skill, const SkillContent& content);

// The plugin directory ("ruk-skills" in `home`), none without skills, or
// "writing the space's skills failed: ..." when a file can't be written.
[[nodiscard]] Result<std::optional<std::string>, std::string> export_skills(const std::filesystem::path& home,
                                                                            const std::vector<SkillToExport>& skills,
                                                                            const SkillReader& read);

}  // namespace ruk::harness
