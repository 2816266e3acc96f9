#include "ruk/core/agent/flow_step.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "ruk/core/agent/file_tools.hpp"

namespace ruk::agent {

std::vector<std::string> flow_step_tools(const std::optional<std::vector<std::string>>& grants, bool has_schema) {
  const std::vector<std::string> listed = grants ? *grants : default_file_scopes();
  std::vector<std::string> tools;
  bool read = false;
  bool search = false;
  for (const auto& grant : listed) {
    if (grant == "files.read" && !read) {
      read = true;
      tools.insert(tools.end(), {"list_files", "get_file_info", "read_file"});
    } else if (grant == "files.search" && !search) {
      search = true;
      tools.emplace_back("search_files");
    }
  }
  if (has_schema) tools.emplace_back("submit_result");
  return tools;
}

std::string flow_step_output_prefix(std::string_view organisation_id, std::string_view space_id,
                                    std::string_view run_id, std::string_view step_key, std::int32_t attempt) {
  return fmt::format("runs/orgs/{}/{}/workflow-{}/steps/{}/{}/", organisation_id, space_id, run_id, step_key, attempt);
}

std::string flow_step_instructions(std::string_view step_key, bool has_schema) {
  const std::string_view tail =
      has_schema ? "Give your result by calling the submit_result tool with a value that fits its schema; if it reports "
                   "an error, correct the value and call it again."
                 : "Your final message is the step's result.";
  return fmt::format(
      "You are running step `{}` of a flow, with no person present. Use only the tools offered; files outside the "
      "step's declared scope don't exist for you. {}",
      step_key, tail);
}

StepKey split_counter_suffix(std::string_view step_key) {
  const auto tilde = step_key.rfind('~');
  if (tilde == std::string_view::npos) return StepKey{step_key, std::nullopt};
  std::string_view digits = step_key.substr(tilde + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return StepKey{step_key, std::nullopt};
  std::uint32_t counter = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), counter);
  if (error != std::errc{} || end != digits.data() + digits.size()) return StepKey{step_key, std::nullopt};
  return StepKey{step_key.substr(0, tilde), counter};
}

std::optional<std::size_t> latest_step_record(const std::vector<StepAttempt>& records, std::string_view step_key) {
  std::optional<std::size_t> latest;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].step_key != step_key) continue;
    if (!latest || records[i].attempt >= records[*latest].attempt) latest = i;
  }
  return latest;
}

}  // namespace ruk::agent
