#include "ruk/core/agent/flow_step_setup.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "ruk/base/json.hpp"

namespace ruk::agent {
namespace {

const FlowStepView* find_step_by_id(const std::vector<FlowStepView>& steps, std::string_view id) {
  const auto step = std::find_if(steps.begin(), steps.end(), [&](const FlowStepView& s) { return s.id == id; });
  return step == steps.end() ? nullptr : &*step;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool whole_space(const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const std::string& e) { return trimmed(e) == "**"; });
}

std::vector<std::string> scope_file_ids(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

Result<std::optional<boost::json::value>, AreaError> output_schema(FlowStepEngine& engine,
                                                                   const store::FlowRunRecord& run,
                                                                   const StepOutput& output) {
  if (const auto* inline_schema = std::get_if<boost::json::object>(&output))
    return std::optional<boost::json::value>(*inline_schema);
  const auto* reference = std::get_if<SchemaFileReference>(&output);
  if (!reference) return std::optional<boost::json::value>{};
  auto file = engine.resolve_file_reference(run, reference->reference);
  if (!file) return fail(std::move(file.error()));
  if (!*file || !(*file)->current_version_id) return fail(AreaError{"not_found", "schema file not found", 404});
  auto text = engine.read_file_version_text(run, **file, *(*file)->current_version_id, kSchemaFileLimit);
  if (!text) return fail(std::move(text.error()));
  auto schema = json::parse(*text);
  if (!schema) return fail(AreaError{"validation_failed", "schema: " + schema.error().message, 422});
  return std::optional<boost::json::value>(std::move(*schema));
}

}  // namespace

Result<std::vector<std::string>, AreaError> render_scope_entries(FlowStepEngine& engine,
                                                                 const std::vector<std::string>& entries,
                                                                 const boost::json::object& context) {
  std::vector<std::string> rendered;
  rendered.reserve(entries.size());
  for (const auto& entry : entries) {
    auto text = engine.render_template(entry, context);
    if (!text)
      return fail(AreaError{"validation_failed",
                            fmt::format("{} (at character {})", text.error().message, text.error().position + 1), 422});
    rendered.push_back(std::move(*text));
  }
  return rendered;
}

Result<std::optional<FlowStepContext>, AreaError> build_flow_step_context(FlowStepEngine& engine,
                                                                          const std::string& organisation_id,
                                                                          const jobs::TriggerRef& trigger) {
  using Setup = std::optional<FlowStepContext>;
  auto run = engine.get_flow_run(organisation_id, trigger.run_id);
  if (!run) return fail(std::move(run.error()));
  if (!*run) return Setup{};

  auto steps = engine.load_pinned_steps(**run);
  if (!steps)
    return fail(AreaError{"internal", "a run's pinned definition is unreadable: " + steps.error(), 500});
  const FlowStepView* step = find_step_by_id(*steps, split_counter_suffix(trigger.step_id).step_id);
  if (!step || step->kind != FlowStepKind::kAgent) return Setup{};

  auto records = engine.list_step_records(organisation_id, trigger.run_id);
  if (!records) return fail(std::move(records.error()));
  std::vector<StepAttempt> attempts;
  attempts.reserve(records->size());
  for (const auto& record : *records) attempts.push_back(record.attempt);
  const auto latest = latest_step_record(attempts, trigger.step_id);
  if (!latest) return Setup{};
  const FlowStepAttemptView& record = (*records)[*latest];

  auto context = engine.step_evaluation_context(**run, *steps, *step, *records);
  if (!context) return fail(std::move(context.error()));
  if (record.item) (*context)["item"] = *record.item;

  FlowStepContext setup;
  if (!whole_space(step->files)) {
    auto entries = render_scope_entries(engine, step->files, *context);
    if (!entries) return fail(std::move(entries.error()));
    auto files = engine.resolve_step_files(**run, *entries, kStepFileLimit);
    if (!files) return fail(std::move(files.error()));
    setup.scope = scope_file_ids(std::move(*files));
  }

  auto schema = output_schema(engine, **run, step->output);
  if (!schema) return fail(std::move(schema.error()));
  const bool has_schema = schema->has_value();
  setup.output_schema = std::move(*schema);
  setup.tools = flow_step_tools(step->tools, has_schema);
  setup.output_path = flow_step_output_prefix(organisation_id, (*run)->workspace_id, trigger.run_id, trigger.step_id,
                                              record.attempt.attempt) +
                      "output.json";
  setup.instructions = flow_step_instructions(trigger.step_id, has_schema);
  setup.attempts = step->retry_attempts.value_or(1);
  return Setup(std::move(setup));
}

}  // namespace ruk::agent
