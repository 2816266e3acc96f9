// A flow engine for tests: one run with its pinned steps and attempt records, templates that
// know one expression ("{{item}}"; an unclosed "{{" is an error at its position), step files and
// schema files as the test sets them; it records what the setup asked of it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "ruk/core/agent/flow_step_setup.hpp"

namespace ruk::agent::testing {

namespace bj = boost::json;

class FakeFlowEngine final : public FlowStepEngine {
 public:
  std::optional<store::FlowRunRecord> run = [] {
    store::FlowRunRecord r;
    r.organisation_id = "o1";
    r.id = "run1";
    r.workspace_id = "w1";
    return r;
  }();
  std::optional<AreaError> run_error;
  Result<std::vector<FlowStepView>, std::string> steps = std::vector<FlowStepView>{};
  std::vector<FlowStepAttemptView> records;
  std::vector<std::string> step_files;
  std::optional<AreaError> files_error;
  std::map<std::string, SchemaFile> schema_files;
  std::map<std::string, Result<std::string, AreaError>> versions;

  std::vector<std::string> rendered_entries;
  std::size_t files_limit = 0;
  std::size_t text_limit = 0;

  Result<std::optional<store::FlowRunRecord>, AreaError> get_flow_run(const std::string&,
                                                                      const std::string& run_id) override {
    if (run_error) return fail(*run_error);
    if (run && run->id == run_id) return run;
    return std::optional<store::FlowRunRecord>{};
  }
  Result<std::vector<FlowStepView>, std::string> load_pinned_steps(const store::FlowRunRecord&) override {
    return steps;
  }
  Result<std::vector<FlowStepAttemptView>, AreaError> list_step_records(const std::string&,
                                                                        const std::string&) override {
    return records;
  }
  Result<bj::object, AreaError> step_evaluation_context(const store::FlowRunRecord&, const std::vector<FlowStepView>&,
                                                        const FlowStepView&,
                                                        const std::vector<FlowStepAttemptView>&) override {
    return bj::object{{"inputs", bj::object{}}};
  }
  Result<std::string, TemplateError> render_template(std::string_view text, const bj::object& context) override {
    std::string out(text);
    if (const auto at = out.find("{{item}}"); at != std::string::npos)
      out.replace(at, 8, context.contains("item") ? std::string(context.at("item").as_string()) : "");
    if (const auto open = out.find("{{"); open != std::string::npos)
      return fail(TemplateError{"unclosed expression", open});
    return out;
  }
  Result<std::vector<std::string>, AreaError> resolve_step_files(const store::FlowRunRecord&,
                                                                 const std::vector<std::string>& entries,
                                                                 std::size_t limit) override {
    rendered_entries = entries;
    files_limit = limit;
    if (files_error) return fail(*files_error);
    return step_files;
  }
  Result<std::optional<SchemaFile>, AreaError> resolve_file_reference(const store::FlowRunRecord&,
                                                                      const std::string& reference) override {
    const auto file = schema_files.find(reference);
    if (file == schema_files.end()) return std::optional<SchemaFile>{};
    return std::optional<SchemaFile>(file->second);
  }
  Result<std::string, AreaError> read_file_version_text(const store::FlowRunRecord&, const SchemaFile&,
                                                        const std::string& version_id, std::size_t limit) override {
    text_limit = limit;
    return versions.at(version_id);
  }
};

inline FlowStepView agent_step(std::string id) {
  FlowStepView step;
  step.id = std::move(id);
  step.files = {" ** "};
  return step;
}

}  // namespace ruk::agent::testing
