#include "ruk/core/sandbox/run_environments.hpp"

#include <set>

namespace ruk::sandbox {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool is_environment_name(std::string_view name) {
  if (name.empty() || name.size() > 63 || name.front() < 'a' || name.front() > 'z' || name.back() == '-') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

Result<void, std::string> validate_run_environments(const std::vector<RunEnvironment>& environments,
                                                    const std::optional<std::string>& probe_environment,
                                                    const std::optional<std::string>& session_environment) {
  std::set<std::string, std::less<>> names;
  for (const auto& env : environments) {
    if (!is_environment_name(env.name))
      return fail("SANDBOX_ENVIRONMENTS names an environment \"" + env.name +
                  "\": use 1-63 lower-case letters, digits and -, starting with a letter");
    if (!names.insert(env.name).second) return fail("SANDBOX_ENVIRONMENTS declares " + env.name + " twice");
    for (const auto& rule : env.rules) {
      if (rule.match.empty() || rule.match.find('/') != std::string::npos)
        return fail("SANDBOX_ENVIRONMENTS: " + env.name + " has a run rule whose match is not a file-name pattern");
      if (rule.command.empty() || rule.command.front().empty() || rule.command.front().starts_with('{'))
        return fail("SANDBOX_ENVIRONMENTS: " + env.name + " has a run rule whose command does not start with a program");
    }
    if (env.image && env.image->empty()) return fail("SANDBOX_ENVIRONMENTS: " + env.name + " has an empty image");
  }
  for (const auto& env : environments) {
    if (env.provides && !names.contains(*env.provides))
      return fail("SANDBOX_ENVIRONMENTS: " + env.name + " provides " + *env.provides + ", which is not declared");
  }
  if (probe_environment && !names.contains(*probe_environment))
    return fail("SANDBOX_PROBE_ENVIRONMENT names " + *probe_environment + ", which is not declared");
  if (session_environment && !names.contains(*session_environment))
    return fail("SANDBOX_SESSION_ENVIRONMENT names " + *session_environment + ", which is not declared");
  return {};
}

bool file_pattern_matches(std::string_view pattern, std::string_view file_name) { return glob(pattern, file_name); }

const RunRule* run_rule_for(const RunEnvironment& environment, std::string_view file_name) {
  for (const auto& rule : environment.rules)
    if (glob(rule.match, file_name)) return &rule;
  return nullptr;
}

std::vector<std::string> expand_run_command(const RunRule& rule, std::string_view staged_file,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& item : rule.command) {
    if (item == "{file}")
      out.emplace_back(staged_file);
    else if (item == "{args}")
      out.insert(out.end(), args.begin(), args.end());
    else
      out.push_back(item);
  }
  return out;
}

}  // namespace ruk::sandbox
