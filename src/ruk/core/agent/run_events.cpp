#include "ruk/core/agent/run_events.hpp"

#include "ruk/core/agent/canonical_json.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

bj::value help_reference_json(const HelpReference& reference) {
  bj::object o{{"page", reference.page}};
  if (reference.section) o["section"] = *reference.section;
  return o;
}

bj::value problem_json(const FileProblem& problem) {
  bj::object o;
  if (problem.line) o["line"] = *problem.line;
  if (problem.column) o["column"] = *problem.column;
  o["path"] = problem.path;
  o["severity"] = problem.error ? "error" : "warning";
  o["code"] = problem.code;
  o["message"] = problem.message;
  if (problem.hint) o["hint"] = *problem.hint;
  if (problem.reference) o["reference"] = help_reference_json(*problem.reference);
  return o;
}

std::string_view check_kind_name(FileCheckKind kind) {
  switch (kind) {
    case FileCheckKind::kWorkflow: return "workflow";
    case FileCheckKind::kConnections: return "connections";
    case FileCheckKind::kAppManifest: return "app_manifest";
    case FileCheckKind::kDashboard: return "dashboard";
    case FileCheckKind::kCollection: return "collection";
    case FileCheckKind::kBoard: return "board";
  }
  return "workflow";
}

bj::value check_json(const FileCheck& check) {
  bj::array problems;
  for (const auto& p : check.problems) problems.push_back(problem_json(p));
  bj::object o{{"kind", check_kind_name(check.kind)}, {"valid", check.valid}, {"problems", std::move(problems)}};
  if (check.file_id) o["file_id"] = *check.file_id;
  if (check.version_id) o["version_id"] = *check.version_id;
  o["reference"] = help_reference_json(check.reference);
  if (!check.path_changes.empty()) {
    bj::array changes;
    for (const auto& c : check.path_changes) changes.push_back(bj::value(c));
    o["path_changes"] = std::move(changes);
  }
  return o;
}

std::string_view change_name(SandboxChangeKind kind) {
  switch (kind) {
    case SandboxChangeKind::kCreated: return "created";
    case SandboxChangeKind::kModified: return "modified";
    case SandboxChangeKind::kMoved: return "moved";
  }
  return "created";
}

std::string_view sandbox_state_name(SandboxState state) {
  switch (state) {
    case SandboxState::kStarting: return "starting";
    case SandboxState::kReady: return "ready";
    case SandboxState::kStopping: return "stopping";
    case SandboxState::kStopped: return "stopped";
    case SandboxState::kUnavailable: return "unavailable";
  }
  return "unavailable";
}

bj::array strings(const std::vector<std::string>& texts) {
  bj::array out;
  for (const auto& t : texts) out.push_back(bj::value(t));
  return out;
}

}  // namespace

std::string_view invalidated_resource_name(InvalidatedResource resource) {
  switch (resource) {
    case InvalidatedResource::kWorkspaces: return "workspaces";
    case InvalidatedResource::kMembers: return "members";
    case InvalidatedResource::kEntries: return "entries";
    case InvalidatedResource::kFiles: return "files";
    case InvalidatedResource::kTrash: return "trash";
    case InvalidatedResource::kStorage: return "storage";
    case InvalidatedResource::kConversations: return "conversations";
    case InvalidatedResource::kRecords: return "records";
  }
  return "files";
}

std::string_view run_event_name(const AgentStreamEvent& event) {
  static constexpr std::string_view kNames[] = {"message_start", "text_delta",     "thinking",        "tool_call",
                                                "tool_result",   "tool_progress",  "sandbox_status",  "app_status",
                                                "changes_saved", "changes_pending", "done",           "error"};
  return kNames[event.index()];
}

bj::object run_event_data(const AgentStreamEvent& event) {
  return std::visit(
      Overloaded{
          [](const AgentMessageStart& e) { return bj::object{{"message_id", e.message_id}, {"model", e.model}}; },
          [](const AgentTextDelta& e) { return bj::object{{"text", e.text}}; },
          [](const AgentThinking& e) { return bj::object{{"text", e.text}}; },
          [](const AgentToolCall& e) { return bj::object{{"id", e.id}, {"name", e.name}, {"input", e.input}}; },
          [](const AgentToolResult& e) {
            bj::array invalidates;
            for (auto r : e.invalidates) invalidates.push_back(bj::value(invalidated_resource_name(r)));
            bj::object o{{"id", e.id},
                         {"status", e.ok ? "ok" : "error"},
                         {"summary", e.summary},
                         {"invalidates", std::move(invalidates)}};
            if (!e.files.empty()) o["files"] = e.files;
            if (e.view) o["view"] = *e.view;
            if (!e.sources.empty()) o["sources"] = e.sources;
            return o;
          },
          [](const AgentToolProgress& e) {
            return bj::object{{"tool_use_id", e.tool_use_id}, {"event", e.event}, {"data", e.data}};
          },
          [](const AgentSandboxStatus& e) {
            bj::object o{{"state", sandbox_state_name(e.state)}};
            if (e.reason) {
              o["reason"] = *e.reason;
            } else {
              o["reason"] = nullptr;
            }
            return o;
          },
          [](const AgentAppStatus& e) { return e.instance; },
          [](const AgentChangesSaved& e) {
            bj::array files;
            for (const auto& f : e.files) {
              bj::object o{{"path", f.path},
                           {"file_id", f.file_id},
                           {"version_id", f.version_id},
                           {"change", change_name(f.change)}};
              if (f.check) o["check"] = check_json(*f.check);
              files.push_back(std::move(o));
            }
            return bj::object{{"checkpoint", e.checkpoint}, {"files", std::move(files)}, {"skipped", strings(e.skipped)}};
          },
          [](const AgentChangesPending& e) {
            bj::array deletes;
            for (const auto& d : e.deletes) deletes.push_back(bj::object{{"path", d.path}, {"file_id", d.file_id}});
            bj::array conflicts;
            for (const auto& c : e.conflicts) {
              conflicts.push_back(bj::object{{"path", c.path},
                                             {"file_id", c.file_id},
                                             {"base_version_id", c.base_version_id},
                                             {"current_version_id", c.current_version_id}});
            }
            return bj::object{
                {"change_set_id", e.change_set_id}, {"deletes", std::move(deletes)}, {"conflicts", std::move(conflicts)}};
          },
          [](const AgentDone& e) { return bj::object{{"message", e.message}}; },
          [](const AgentError& e) { return bj::object{{"code", e.code}, {"message", e.message}}; },
      },
      event);
}

bj::object run_event_to_json(const AgentStreamEvent& event) {
  return bj::object{{"event", run_event_name(event)}, {"data", run_event_data(event)}};
}

std::string write_run_event_json(const AgentStreamEvent& event) { return write_sorted(run_event_data(event)); }

}  // namespace ruk::agent
