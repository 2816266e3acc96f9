#include "ruk/core/agent/harness/skills_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/json/string.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::harness {
namespace {

std::string json_string(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// Parent directories private to the user, then the file written whole, replacing an old one.
Result<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path dir;
  for (const auto& part : path.parent_path()) {
    dir /= part;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::string(std::strerror(errno)));
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < content.size()) {
    const auto n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string error = std::strerror(errno);
      ::close(fd);
      return fail(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(std::string(std::strerror(errno)));
  return {};
}

// A skill's identifier names its directory: one plain path segment, never a way out of the plugin.
bool is_safe_segment(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

}  // namespace

std::string skill_file_text(const SkillToExport& skill, const SkillContent& content) {
  std::string description = skill.description;
  if (!skill.apps.empty() || !skill.extensions.empty()) {
    std::string list;
    for (const auto& app : skill.apps) list += (list.empty() ? "" : ", ") + ("app " + app);
    for (const auto& ext : skill.extensions) list += (list.empty() ? "" : ", ") + ("." + ext + " files");
    description += " Applies to " + list + ".";
  }
  std::string text = "---\nname: " + json_string(skill.id) + "\ndescription: " + json_string(description) +
                     "\n---\n\n" + lossy_utf8(content.instructions) + "\n";
  if (!content.supporting_files.empty()) {
    std::string names;
    for (const auto& name : content.supporting_files) names += (names.empty() ? "" : ", ") + name;
    text += "\nThis skill's supporting files, which the read_skill tool reads with skill " + skill.id +
            " and the file: " + names + ".\n";
  }
  return text;
}

Result<std::optional<std::string>, std::string> export_skills(const std::filesystem::path& home,
                                                              const std::vector<SkillToExport>& skills,
                                                              const SkillReader& read) {
  if (skills.empty()) return std::optional<std::string>{};
  const std::filesystem::path plugin = home / "ruk-skills";
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  files.emplace_back(plugin / ".claude-plugin" / "plugin.json", R"({"name":"ruk"})");
  for (const auto& skill : skills) {
    if (!is_safe_segment(skill.id)) continue;
    auto content = read(skill);
    if (!content) continue;
    files.emplace_back(plugin / "skills" / skill.id / "SKILL.md", skill_file_text(skill, *content));
  }
  for (const auto& [path, text] : files)
    if (auto written = write_private_file(path, text); !written)
      return fail("writing the space's skills failed: " + written.error());
  return std::optional<std::string>(plugin.string());
}

}  // namespace ruk::harness
