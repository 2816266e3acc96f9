#include "ruk/core/agent/flow_reach.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ruk/base/json.hpp"
#include "ruk/core/agent/file_tools.hpp"

namespace ruk::agent {
namespace {

template <typename T>
std::vector<T> sorted_unique(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first two segments of the path an expression starts with, written in the template path
// form; empty when the expression starts with no path.
std::vector<std::string> expression_path(std::string_view expression) {
  std::size_t at = 0;
  while (at < expression.size() && (expression[at] == ' ' || expression[at] == '\t')) ++at;
  std::vector<std::string> segments;
  auto read_name = [&]() -> bool {
    if (at >= expression.size() || !is_name_start(expression[at])) return false;
    const std::size_t start = at;
    while (at < expression.size() && is_name_char(expression[at])) ++at;
    segments.emplace_back(expression.substr(start, at - start));
    return true;
  };
  if (!read_name()) return {};
  while (segments.size() < 2 && at < expression.size()) {
    if (expression[at] == '.') {
      ++at;
      if (!read_name()) break;
    } else if (expression[at] == '[') {
      const std::size_t start = at + 1;
      std::size_t end = start;
      while (end < expression.size() && is_digit(expression[end])) ++end;
      if (end == start || end >= expression.size() || expression[end] != ']') break;
      segments.push_back(fmt::format("[{}]", expression.substr(start, end - start)));
      at = end + 1;
    } else {
      break;
    }
  }
  return segments;
}

std::string_view method_text(HttpMethod method) {
  switch (method) {
    case HttpMethod::kGet: return "GET";
    case HttpMethod::kPost: return "POST";
    case HttpMethod::kPut: return "PUT";
    case HttpMethod::kPatch: return "PATCH";
    case HttpMethod::kDelete: return "DELETE";
  }
  return "GET";
}

std::string_view when_text(RecordTriggerWhen when) {
  switch (when) {
    case RecordTriggerWhen::kCreated: return "created";
    case RecordTriggerWhen::kUpdated: return "updated";
    case RecordTriggerWhen::kEntered: return "entered";
    case RecordTriggerWhen::kDo: return "do";
  }
  return "created";
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::vector<std::string> channels_of(const std::vector<MessagesInput>& messages) {
  std::vector<std::string> channels;
  for (const auto& m : messages) channels.push_back(m.channel);
  return sorted_unique(std::move(channels));
}

ActionReach action_reach(const ActionStepSpec& action) {
  if (const auto* http = std::get_if<HttpAction>(&action)) {
    std::string text(method_text(http->method));
    text += ' ';
    if (http->host) text += *http->host + ' ';
    text += http->path;
    return ActionReach{"http", std::move(text), http->connection, std::nullopt};
  }
  if (const auto* drive = std::get_if<DriveFileAction>(&action))
    return ActionReach{"drive_file", "drive " + drive->drive + " folder " + drive->folder, std::nullopt,
                       drive->connector};
  const auto& calendar = std::get<CalendarEventAction>(action);
  std::string text = "calendar " + calendar.calendar;
  if (!calendar.attendees.empty()) text += " inviting " + fmt::format("{}", fmt::join(sorted_unique(calendar.attendees), ", "));
  return ActionReach{"calendar_event", std::move(text), std::nullopt, calendar.connector};
}

std::vector<std::string> ask_lines(const AskStepSpec& ask) {
  std::vector<std::string> lines;
  if (ask.show_details) {
    const auto& details = *ask.show_details;
    lines.push_back("details: " + (details.is_string() ? std::string(details.as_string()) : json::write(details)));
  }
  for (const auto& file : ask.show_files) lines.push_back("file: " + file);
  if (ask.review) lines.push_back("review: " + *ask.review);
  if (ask.items) lines.push_back("items: " + ask.items->source);
  return sorted_unique(std::move(lines));
}

// The kind-specific part of a step's reach; what crosses steps goes into `flow`.
void read_step(const WorkflowSpec& spec, const WorkflowStep& step, StepReach& reach, FlowReach& flow) {
  struct Visitor {
    const WorkflowSpec& spec;
    StepReach& reach;
    FlowReach& flow;
    void operator()(const CodeStepSpec& code) const {
      reach.kind = StepKind::kCode;
      std::vector<std::string> patterns;
      std::vector<SpacePath> paths;
      for (const auto& entry : code.files) {
        if (const auto* pattern = std::get_if<std::string>(&entry)) patterns.push_back(*pattern);
        else {
          const auto& reached = std::get<ReachedPath>(entry);
          paths.emplace_back(reached.space, reached.path.value_or(""));
        }
      }
      reach.patterns = sorted_unique(std::move(patterns));
      reach.reached_paths = sorted_unique(std::move(paths));
      reach.messages = channels_of(code.messages);
      std::vector<std::string> egress;
      for (const auto& host : code.egress) egress.push_back(ascii_lower(host));
      reach.egress = sorted_unique(std::move(egress));
      if (!reach.egress.empty()) flow.capabilities.insert(kCapabilityEgress);
      reach.connections = sorted_unique(code.connections);
      if (code.save_to) {
        reach.save_to = SpacePath{code.save_to->space, code.save_to->path.value_or("")};
        flow.capabilities.insert(kCapabilitySavesFiles);
      }
      reach.title = code.title;
    }
    void operator()(const AgentStepSpec& agent) const {
      reach.kind = StepKind::kAgent;
      reach.patterns = sorted_unique(agent.files);
      reach.messages = channels_of(agent.messages);
      reach.title = agent.title;
      AgentReach a;
      a.prompt = agent.prompt;
      if (agent.model) a.models.push_back(*agent.model);
      a.default_model = !agent.model;
      a.tools = sorted_unique(agent.tools.value_or(default_file_scopes()));
      if (std::binary_search(a.tools.begin(), a.tools.end(), std::string("files.write_drives")))
        flow.capabilities.insert(kCapabilityWritesDrives);
      reach.agent = std::move(a);
    }
    void operator()(const AskStepSpec& ask) const {
      reach.kind = StepKind::kAsk;
      flow.reaches_people = true;
      std::vector<std::string> targets;
      for (const auto& option : ask.options)
        if (option.adds_to) targets.push_back(*option.adds_to);
      if (ask.items)
        for (const auto& option : ask.items->options)
          if (option.adds_to) targets.push_back(*option.adds_to);
      reach.option_targets = sorted_unique(std::move(targets));
      reach.audience.emplace_back(AskAudience{ask_lines(ask), ask.to, ask.in, ask.approve_changes});
    }
    void operator()(const PostStepSpec& post) const {
      reach.kind = StepKind::kPost;
      if (post.by_email) {
        flow.reaches_people = true;
        flow.capabilities.insert(kCapabilitySendsEmail);
        reach.audience.emplace_back(EmailAudience{post.to});
      } else {
        reach.audience.emplace_back(ChannelAudience{post.to});
      }
    }
    void operator()(const ActionStepSpec& action) const {
      reach.kind = StepKind::kAction;
      flow.capabilities.insert(kCapabilityActions);
      reach.action = action_reach(action);
      if (reach.action->connection) reach.connections = {*reach.action->connection};
    }
    void operator()(const RecordStepSpec& record) const {
      reach.kind = StepKind::kRecord;
      std::optional<std::string> collection = record.collection;
      if (!collection && spec.on.record) collection = spec.on.record->collection;
      if (!collection) return;
      switch (record.operation) {
        case RecordOperation::kGet:
        case RecordOperation::kList: reach.collections_read.push_back(*collection); break;
        case RecordOperation::kCreate:
        case RecordOperation::kUpdate:
        case RecordOperation::kUpsert: reach.collections_written.push_back(*collection); break;
        case RecordOperation::kDelete: reach.collections_deleted.push_back(*collection); break;
      }
    }
    void operator()(const DecideStepSpec&) const { reach.kind = StepKind::kDecide; }
  };
  std::visit(Visitor{spec, reach, flow}, step.spec);
  reach.all_files = std::binary_search(reach.patterns.begin(), reach.patterns.end(), std::string("**"));
}

const std::vector<MessagesInput>* messages_of(const StepSpec& spec) {
  if (const auto* code = std::get_if<CodeStepSpec>(&spec)) return &code->messages;
  if (const auto* agent = std::get_if<AgentStepSpec>(&spec)) return &agent->messages;
  return nullptr;
}

SpaceUse& space_use(std::vector<SpaceUse>& spaces, const std::string& space) {
  const auto found = std::find_if(spaces.begin(), spaces.end(), [&](const SpaceUse& s) { return s.space == space; });
  if (found != spaces.end()) return *found;
  spaces.push_back(SpaceUse{space, {}, {}, std::nullopt, std::nullopt});
  return spaces.back();
}

}  // namespace

std::vector<std::string> template_data_refs(std::string_view text) {
  std::vector<std::string> refs;
  std::size_t at = 0;
  while ((at = text.find("{{", at)) != std::string_view::npos) {
    const std::size_t close = text.find("}}", at + 2);
    if (close == std::string_view::npos) break;
    const auto segments = expression_path(text.substr(at + 2, close - at - 2));
    at = close + 2;
    if (segments.empty() || segments.front() == "run") continue;
    std::string ref = segments.front();
    if (segments.size() > 1) ref += segments[1].front() == '[' ? segments[1] : "." + segments[1];
    refs.push_back(std::move(ref));
  }
  return refs;
}

FlowReach flow_reach_summary(const WorkflowSpec& spec,
                             const std::map<std::string, ConnectionDeclaration>* declarations) {
  FlowReach flow;
  const auto& on = spec.on;
  const std::pair<bool, TriggerKind> starts[] = {
      {on.manual, TriggerKind::kManual}, {on.schedule, TriggerKind::kSchedule}, {on.webhook, TriggerKind::kWebhook},
      {on.file, TriggerKind::kFile},     {on.channel, TriggerKind::kChannel},   {on.email, TriggerKind::kEmail},
      {on.record.has_value(), TriggerKind::kRecord},
  };
  for (const auto& [declared, kind] : starts)
    if (declared) flow.triggers.emplace_back(kind != TriggerKind::kManual, kind);
  if (on.webhook) flow.capabilities.insert(kCapabilityWebhook);
  if (on.email) flow.capabilities.insert(kCapabilityEmailTrigger);
  flow.notify_channel = spec.notify_channel;

  std::map<std::string, std::vector<std::string>> connection_steps;
  for (const auto& step : spec.steps) {
    StepReach reach;
    reach.id = step.id;
    reach.state_keys = step.set_state;
    read_step(spec, step, reach, flow);

    if (!reach.connections.empty()) {
      std::vector<std::string> refs;
      for (const auto& text : step.templates) {
        auto found = template_data_refs(text);
        refs.insert(refs.end(), found.begin(), found.end());
      }
      if (const auto* messages = messages_of(step.spec))
        for (const auto& m : *messages) refs.push_back("messages: " + m.channel);
      reach.data_refs = sorted_unique(std::move(refs));
      if (!reach.data_refs.empty()) flow.referencing_steps.push_back(step.id);
    }
    for (const auto& name : reach.connections) connection_steps[name].push_back(step.id);
    for (const auto& [space, path] : reach.reached_paths) {
      auto& readers = space_use(flow.spaces, space).readers;
      if (std::find(readers.begin(), readers.end(), step.id) == readers.end()) readers.push_back(step.id);
    }
    if (reach.save_to) space_use(flow.spaces, reach.save_to->first).writers.push_back(step.id);
    flow.steps.push_back(std::move(reach));
  }

  if (!connection_steps.empty()) flow.capabilities.insert(kCapabilityConnections);
  for (auto& [name, steps] : connection_steps) {
    ConnectionReach connection;
    connection.name = name;
    connection.steps = std::move(steps);
    if (declarations) {
      if (const auto found = declarations->find(name); found != declarations->end()) {
        connection.hosts = sorted_unique(found->second.hosts);
        connection.auth = found->second.auth;
        connection.kind = found->second.kind;
        connection.summary = found->second.summary;
        connection.declared = true;
      }
    }
    flow.connections.push_back(std::move(connection));
  }
  std::sort(flow.spaces.begin(), flow.spaces.end(),
            [](const SpaceUse& a, const SpaceUse& b) { return a.space < b.space; });

  if (on.record) {
    const RecordTrigger& trigger = *on.record;
    RecordTriggerReach record;
    record.collection = trigger.collection;
    record.when = when_text(trigger.when);
    record.field = trigger.field;
    record.view_or_column = trigger.view ? trigger.view : trigger.column;
    flow.record_trigger = std::move(record);
  }
  return flow;
}

}  // namespace ruk::agent
