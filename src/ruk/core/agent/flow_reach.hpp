// The reach summary of a flow definition: how it starts, what each step reads, writes, sends and
// calls, the connections and spaces it touches, and its capability codes, as flow checks and
// activations compare them. Holds the parts of a flow definition the summary reads. Pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

namespace ruk::agent {

// ---- The definition, as far as the summary reads it ----

enum class TriggerKind : std::uint8_t { kManual, kSchedule, kWebhook, kFile, kChannel, kEmail, kRecord };
enum class RecordTriggerWhen : std::uint8_t { kCreated, kUpdated, kEntered, kDo };

struct RecordTrigger {
  std::string collection;
  RecordTriggerWhen when = RecordTriggerWhen::kCreated;
  std::optional<std::string> field;
  std::optional<std::string> view;
  std::optional<std::string> column;
};

// The `on` section: switches for the manual and webhook starts, presence for the others.
struct FlowStarts {
  bool manual = false;
  bool schedule = false;
  bool webhook = false;
  bool file = false;
  bool channel = false;
  bool email = false;
  std::optional<RecordTrigger> record;
};

struct ReachedPath {
  std::string space;
  std::optional<std::string> path;
};
using StepFileEntry = std::variant<std::string, ReachedPath>;  // a pattern of the flow's own space, or another space's

struct MessagesInput {
  std::string channel;
  std::optional<std::string> since;
};

struct CodeStepSpec {
  std::vector<StepFileEntry> files;
  std::vector<MessagesInput> messages;
  std::vector<std::string> egress;
  std::vector<std::string> connections;
  std::optional<ReachedPath> save_to;
  std::optional<std::string> title;
};

struct AgentStepSpec {
  std::string prompt;
  std::optional<std::string> model;
  std::optional<std::vector<std::string>> tools;  // grants; none: the default file grants
  std::vector<std::string> files;
  std::vector<MessagesInput> messages;
  std::optional<std::string> title;
};

// An ask goes to a named person or group, or to one of the two recipients that need no name.
enum class AskRecipientKind : std::uint8_t { kNamed, kRunStarter, kFlowOwner };
struct AskRecipient {
  AskRecipientKind kind = AskRecipientKind::kNamed;
  std::string name;  // kNamed only
  friend bool operator==(const AskRecipient&, const AskRecipient&) = default;
};

struct AskOption {
  std::string label;
  std::optional<std::string> adds_to;
};
struct AskItems {
  std::string source;
  std::vector<AskOption> options;
};
struct AskStepSpec {
  AskRecipient to;
  std::optional<std::string> in;
  std::optional<boost::json::value> show_details;
  std::vector<std::string> show_files;
  std::optional<std::string> review;
  std::optional<bool> approve_changes;
  std::vector<AskOption> options;
  std::optional<AskItems> items;
};

struct PostStepSpec {
  std::string to;  // a channel name, or an e-mail address when `by_email`
  bool by_email = false;
};

enum class HttpMethod : std::uint8_t { kGet, kPost, kPut, kPatch, kDelete };
enum class Connector : std::uint8_t { kMicrosoft, kGoogle };
struct HttpAction {
  std::string connection;
  std::optional<std::string> host;
  HttpMethod method = HttpMethod::kGet;
  std::string path;
};
struct DriveFileAction {
  Connector connector = Connector::kMicrosoft;
  std::string drive;
  std::string folder;
};
struct CalendarEventAction {
  Connector connector = Connector::kMicrosoft;
  std::string calendar;
  std::vector<std::string> attendees;
};
using ActionStepSpec = std::variant<HttpAction, DriveFileAction, CalendarEventAction>;

enum class RecordOperation : std::uint8_t { kGet, kList, kCreate, kUpdate, kUpsert, kDelete };
struct RecordStepSpec {
  std::optional<std::string> collection;  // none: the record trigger's
  RecordOperation operation = RecordOperation::kGet;
};

struct DecideStepSpec {};

using StepSpec = std::variant<CodeStepSpec, AgentStepSpec, AskStepSpec, PostStepSpec, ActionStepSpec, RecordStepSpec,
                              DecideStepSpec>;

struct WorkflowStep {
  std::string id;
  std::vector<std::string> set_state;  // the keys `set_state` writes, in key order
  std::vector<std::string> templates;  // the step's template texts, as the flow reader lists them
  StepSpec spec;
};

struct WorkflowSpec {
  FlowStarts on;
  std::optional<std::string> notify_channel;
  std::vector<WorkflowStep> steps;
};

struct ConnectionDeclaration {
  std::vector<std::string> hosts;
  std::string auth;
  std::string kind;
  std::string summary;
};

// ---- The summary ----

enum class StepKind : std::uint8_t { kCode, kAgent, kAsk, kPost, kAction, kRecord, kDecide };

struct ChannelAudience {
  std::string channel;
  friend bool operator==(const ChannelAudience&, const ChannelAudience&) = default;
};
struct EmailAudience {
  std::string address;
  friend bool operator==(const EmailAudience&, const EmailAudience&) = default;
};
struct AskAudience {
  std::vector<std::string> lines;  // what the ask shows, sorted, unique
  AskRecipient to;
  std::optional<std::string> in;
  std::optional<bool> approve_changes;
  friend bool operator==(const AskAudience&, const AskAudience&) = default;
};
using Audience = std::variant<ChannelAudience, EmailAudience, AskAudience>;

struct AgentReach {
  std::string prompt;
  std::vector<std::string> models;  // the step's model, when it names one
  std::vector<std::string> tools;   // grants, sorted, unique
  bool default_model = false;       // the step names no model
  friend bool operator==(const AgentReach&, const AgentReach&) = default;
};

struct ActionReach {
  std::string kind;  // "http", "drive_file" or "calendar_event"
  std::string text;
  std::optional<std::string> connection;
  std::optional<Connector> connector;
  friend bool operator==(const ActionReach&, const ActionReach&) = default;
};

using SpacePath = std::pair<std::string, std::string>;  // (space, path; empty when none given)

struct StepReach {
  std::string id;
  std::vector<Audience> audience;
  std::vector<std::string> patterns;
  std::vector<std::string> messages;
  std::vector<std::string> egress;
  std::vector<SpacePath> reached_paths;
  std::vector<std::string> connections;
  std::vector<std::string> data_refs;
  std::vector<std::string> state_keys;
  std::vector<std::string> option_targets;
  std::vector<std::string> collections_read;
  std::vector<std::string> collections_written;
  std::vector<std::string> collections_deleted;
  std::optional<std::string> title;
  std::optional<SpacePath> save_to;
  std::optional<AgentReach> agent;
  std::optional<ActionReach> action;
  bool all_files = false;
  StepKind kind = StepKind::kCode;
};

struct ConnectionReach {
  std::string name;
  std::vector<std::string> steps;
  std::vector<std::string> hosts;
  std::string auth;
  std::string kind;
  std::string summary;
  bool declared = false;
};

struct SpaceUse {
  std::string space;
  std::vector<std::string> readers;
  std::vector<std::string> writers;
  std::optional<std::string> space_id;  // left for the activation to resolve
  std::optional<bool> readable;
};

struct RecordTriggerReach {
  std::string collection;
  std::string when;
  std::optional<std::string> field;
  std::optional<std::string> view_or_column;
};

// Capability codes.
inline constexpr std::uint8_t kCapabilityWebhook = 0;
inline constexpr std::uint8_t kCapabilityEmailTrigger = 1;
inline constexpr std::uint8_t kCapabilitySendsEmail = 2;
inline constexpr std::uint8_t kCapabilityEgress = 3;
inline constexpr std::uint8_t kCapabilityWritesDrives = 4;
inline constexpr std::uint8_t kCapabilitySavesFiles = 6;
inline constexpr std::uint8_t kCapabilityConnections = 7;
inline constexpr std::uint8_t kCapabilityActions = 8;

struct FlowReach {
  std::vector<std::pair<bool, TriggerKind>> triggers;
  std::vector<StepReach> steps;
  std::vector<ConnectionReach> connections;
  std::vector<SpaceUse> spaces;
  std::vector<std::string> referencing_steps;
  std::set<std::uint8_t> capabilities;
  bool reaches_people = false;
  std::optional<std::string> notify_channel;
  std::optional<RecordTriggerReach> record_trigger;
};

// Never fails: a used connection the space doesn't declare only stays undeclared.
[[nodiscard]] FlowReach flow_reach_summary(const WorkflowSpec& spec,
                                           const std::map<std::string, ConnectionDeclaration>* declarations);

// The paths of a template's double-brace expressions, cut to their first two segments
// ("steps.extract", "items[0]"); paths starting at `run` are left out.
[[nodiscard]] std::vector<std::string> template_data_refs(std::string_view text);

}  // namespace ruk::agent
