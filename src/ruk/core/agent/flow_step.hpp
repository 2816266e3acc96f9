// The parts of a flow's agent step turn that follow from the step alone: the file tools its grants
// open, where its output goes, the instructions that tell the model it runs unattended, and which
// attempt record is the step's latest. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::agent {

// The tool names of the grants ("files.read" opens list_files, get_file_info and read_file;
// "files.search" opens search_files), then submit_result with a result schema. No grants listed:
// the default file grants.
[[nodiscard]] std::vector<std::string> flow_step_tools(const std::optional<std::vector<std::string>>& grants,
                                                       bool has_schema);

// "runs/orgs/{organisation}/{space}/workflow-{run}/steps/{step key}/{attempt}/"
[[nodiscard]] std::string flow_step_output_prefix(std::string_view organisation_id, std::string_view space_id,
                                                  std::string_view run_id, std::string_view step_key,
                                                  std::int32_t attempt);

[[nodiscard]] std::string flow_step_instructions(std::string_view step_key, bool has_schema);

struct StepAttempt {
  std::string step_key;
  std::int32_t attempt = 0;
};
// A step key splits into the step id and the counter after a "~" ("review~3", "review~+3"); a key
// without such a suffix is the step id itself.
struct StepKey {
  std::string_view step_id;
  std::optional<std::uint32_t> counter;
};
[[nodiscard]] StepKey split_counter_suffix(std::string_view step_key);

// The index of the record of the step key with the highest attempt (a later record wins a tie).
[[nodiscard]] std::optional<std::size_t> latest_step_record(const std::vector<StepAttempt>& records,
                                                            std::string_view step_key);

}  // namespace ruk::agent
