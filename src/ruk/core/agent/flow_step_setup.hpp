// Turning the trigger of a flow run's agent step into the setup its turn runs with: the step's
// tools, the files it may see, its result schema, its output path and its instructions. What it
// needs of the flow engine (runs, pinned definitions, attempt records, templates, step files and
// schema files) comes through `FlowStepEngine`; the setup itself holds no state and no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/flow_step.hpp"
#include "ruk/core/agent/turn_environment.hpp"
#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/store/records/flow_records.hpp"

namespace ruk::agent {

enum class FlowStepKind : std::uint8_t { kCode, kAgent, kAsk, kPost, kAction, kRecord, kDecide };

// A step's result schema given as a file of the run's space: a file id, or a slash path.
struct SchemaFileReference {
  std::string reference;
};
using StepOutput = std::variant<std::monostate, boost::json::object, SchemaFileReference>;

// The fields of a pinned flow step the setup reads.
struct FlowStepView {
  std::string id;
  FlowStepKind kind = FlowStepKind::kAgent;
  std::optional<std::uint32_t> retry_attempts;    // the step's `retry`; none: one attempt
  std::optional<std::vector<std::string>> tools;  // the grants; none: the default file grants
  std::vector<std::string> files;                 // scope entries, each a template
  StepOutput output;
};

// One attempt record of a run's step, with the element a `for_each` step is working on.
struct FlowStepAttemptView {
  StepAttempt attempt;
  std::optional<boost::json::value> item;
};

// A template that does not parse: the reader's message and the character (from 0) it stopped at.
struct TemplateError {
  std::string message;
  std::size_t position = 0;
};

// A file of the run's space that a schema reference names.
struct SchemaFile {
  std::string id;
  std::optional<std::string> current_version_id;
};

inline constexpr std::size_t kStepFileLimit = 10000;
inline constexpr std::size_t kSchemaFileLimit = 262144;

// The flow engine as a step's setup sees it. Refusals are the engine's own `AreaError`s.
class FlowStepEngine {
 public:
  virtual ~FlowStepEngine() = default;
  [[nodiscard]] virtual Result<std::optional<store::FlowRunRecord>, AreaError> get_flow_run(
      const std::string& organisation_id, const std::string& run_id) = 0;
  // The run's pinned definition; the error is the reader's text.
  [[nodiscard]] virtual Result<std::vector<FlowStepView>, std::string> load_pinned_steps(
      const store::FlowRunRecord& run) = 0;
  [[nodiscard]] virtual Result<std::vector<FlowStepAttemptView>, AreaError> list_step_records(
      const std::string& organisation_id, const std::string& run_id) = 0;
  // The object the step's templates are rendered against, read as the run's principal.
  [[nodiscard]] virtual Result<boost::json::object, AreaError> step_evaluation_context(
      const store::FlowRunRecord& run, const std::vector<FlowStepView>& steps, const FlowStepView& step,
      const std::vector<FlowStepAttemptView>& records) = 0;
  [[nodiscard]] virtual Result<std::string, TemplateError> render_template(std::string_view text,
                                                                           const boost::json::object& context) = 0;
  // The ids of the files the rendered entries name or select that the run's principal may read.
  [[nodiscard]] virtual Result<std::vector<std::string>, AreaError> resolve_step_files(
      const store::FlowRunRecord& run, const std::vector<std::string>& entries, std::size_t limit) = 0;
  [[nodiscard]] virtual Result<std::optional<SchemaFile>, AreaError> resolve_file_reference(
      const store::FlowRunRecord& run, const std::string& reference) = 0;
  // The version's content as UTF-8 text of at most `limit` bytes, or the engine's refusal.
  [[nodiscard]] virtual Result<std::string, AreaError> read_file_version_text(const store::FlowRunRecord& run,
                                                                              const SchemaFile& file,
                                                                              const std::string& version_id,
                                                                              std::size_t limit) = 0;
};

// The setup of the step the trigger names; none when the run, the step, its being an agent step
// or its attempt record is missing, so the turn runs as a chat turn. Refusals end the turn.
[[nodiscard]] Result<std::optional<FlowStepContext>, AreaError> build_flow_step_context(
    FlowStepEngine& engine, const std::string& organisation_id, const jobs::TriggerRef& trigger);

// The entries rendered against the step's context, or the refusal of the first that doesn't parse.
[[nodiscard]] Result<std::vector<std::string>, AreaError> render_scope_entries(FlowStepEngine& engine,
                                                                               const std::vector<std::string>& entries,
                                                                               const boost::json::object& context);

}  // namespace ruk::agent
