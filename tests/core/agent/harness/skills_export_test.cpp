// The space's skills as the coding agent's plugin: the files and their exact text, skills left out
// when unreadable or when their name would leave the plugin, and files private to the user.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/store/temp_dir.hpp"
#include "ruk/core/agent/harness/skills_export.hpp"

namespace ruk::harness {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SkillsExport, TheSkillFileText) {
  const SkillContent body{"Do \"this\".\xff", {}};
  EXPECT_EQ(skill_file_text({"notes", "Take \"notes\"\nwell", {}, {}}, body),
            "---\nname: \"notes\"\ndescription: \"Take \\\"notes\\\"\\nwell\"\n---\n\nDo \"this\".\xEF\xBF\xBD\n");
  EXPECT_EQ(skill_file_text({"cal", "Plan.", {"calendar"}, {"csv"}}, SkillContent{"B", {"a.py", "b.md"}}),
            "---\nname: \"cal\"\ndescription: \"Plan. Applies to app calendar, .csv files.\"\n---\n\nB\n"
            "\nThis skill's supporting files, which the read_skill tool reads with skill cal and the file: a.py, b.md.\n");
}

TEST(SkillsExport, WritesThePluginPrivately) {
  store::testing::TempDir home;
  EXPECT_FALSE(*export_skills(home.path(), {}, {}));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "ruk-skills"));

  const std::vector<SkillToExport> skills = {
      {"ok", "d", {}, {}}, {"unreadable", "d", {}, {}}, {"../escape", "d", {}, {}}, {"..", "d", {}, {}}};
  auto plugin = export_skills(home.path(), skills, [](const SkillToExport& s) -> std::optional<SkillContent> {
    if (s.id == "unreadable") return std::nullopt;
    return SkillContent{"body", {}};
  });
  ASSERT_TRUE(plugin && *plugin) << (plugin ? "" : plugin.error());
  const std::filesystem::path dir = **plugin;
  EXPECT_EQ(slurp(dir / ".claude-plugin/plugin.json"), R"({"name":"ruk"})");
  EXPECT_TRUE(std::filesystem::exists(dir / "skills/ok/SKILL.md"));
  EXPECT_FALSE(std::filesystem::exists(dir / "skills/unreadable"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "escape"));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "skills/ok/SKILL.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "skills").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A home that can't be written ends the export with its text.
  auto failed = export_skills(home.path() / "ruk-skills/.claude-plugin/plugin.json/x", {{"a", "d", {}, {}}},
                              [](const SkillToExport&) { return std::optional<SkillContent>(SkillContent{}); });
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("writing the space's skills failed: ")) << failed.error();
}

}  // namespace
}  // namespace ruk::harness
