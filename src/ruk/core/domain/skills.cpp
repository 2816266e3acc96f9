#include "ruk/core/domain/skills.hpp"

#include <algorithm>
#include <set>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/space_access.hpp"

namespace ruk::domain {

namespace {

SpaceError not_a_skill_file(std::string_view name) {
  return SpaceError::refused(404, "not_found", std::string(name) + " isn't one of the skill's files");
}

}  // namespace

bool list_allows(const std::vector<std::string>& list, std::string_view text) {
  return list.empty() || std::find(list.begin(), list.end(), text) != list.end();
}

SpaceResult<std::vector<OfferedSkill>> skills_for_agent(const SpaceServices& services, const Caller& caller,
                                                        const std::string& organisation_id,
                                                        const std::string& workspace_id, const std::string& agent_id) {
  RUK_CHECK(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kReadContent));
  const auto packages = RUK_TRY(services.neighbours->load_space_packages(organisation_id, workspace_id));
  std::set<std::string> apps;
  std::set<std::string> seen;
  std::vector<OfferedSkill> offered;
  for (const auto& package : packages) {
    apps.insert(package.app_ids.begin(), package.app_ids.end());
    for (const auto& skill : package.skills) {
      // The first package that declares an id wins, even when that skill is filtered out below.
      if (seen.insert(skill.id).second) offered.push_back({skill, package.version});
    }
  }
  std::erase_if(offered, [&](const OfferedSkill& s) {
    const bool needs_met = std::all_of(s.skill.needs_apps.begin(), s.skill.needs_apps.end(),
                                       [&](const std::string& app) { return apps.contains(app); });
    return !list_allows(s.skill.agents, agent_id) || !needs_met;
  });
  return offered;
}

SpaceResult<SkillFile> read_skill_file(const SpaceServices& services, const OfferedSkill& offered,
                                       const std::optional<std::string>& file_name) {
  const SkillEntry& skill = offered.skill;
  std::string path = skill.path;
  if (file_name) {
    if (std::find(skill.files.begin(), skill.files.end(), *file_name) == skill.files.end()) {
      return fail(not_a_skill_file(*file_name));
    }
    const auto slash = skill.path.rfind('/');
    path = (slash == std::string::npos ? std::string() : skill.path.substr(0, slash)) + "/" + *file_name;
  }
  auto file = RUK_TRY(services.neighbours->get_package_file(offered.version, path));
  if (!file) return fail(not_a_skill_file(file_name.value_or(skill.path)));
  if (!is_valid_utf8(file->bytes)) {
    return fail(SpaceError::refused(422, "not_text", "the file isn't text, so an agent can't read it"));
  }
  return SkillFile{std::move(file->bytes), skill.files};
}

}  // namespace ruk::domain
