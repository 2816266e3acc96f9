// The events of an agent run as clients follow it (the reply starts, text and thinking arrive,
// tools are called and finish, the sandbox changes, the turn ends), their JSON form {event, data}
// with keys sorted at every depth, and the sending end of a turn's bounded run-event channel.
// Events are values; RunEvents is shared by the turn's task and its tools (the channel guards
// itself).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/runtime/channel.hpp"

namespace ruk::agent {

// What clients must reload after a tool call; the order is also each member's one-byte value.
enum class InvalidatedResource : std::uint8_t {
  kWorkspaces,
  kMembers,
  kEntries,
  kFiles,
  kTrash,
  kStorage,
  kConversations,
  kRecords,
};
[[nodiscard]] std::string_view invalidated_resource_name(InvalidatedResource resource);

struct AgentMessageStart {
  std::string message_id;
  std::string model;
};
struct AgentTextDelta {
  std::string text;
};
struct AgentThinking {
  std::string text;
};
struct AgentToolCall {
  std::string id;
  std::string name;
  boost::json::value input;
};
struct AgentToolResult {
  std::string id;
  bool ok = true;
  std::string summary;
  std::vector<InvalidatedResource> invalidates;
  boost::json::array files;                // FileRef values, left out when empty
  std::optional<boost::json::value> view;  // ToolView, left out when none
  boost::json::array sources;              // WebSource values, left out when empty
};
struct AgentToolProgress {
  std::string tool_use_id;
  std::string event;
  boost::json::value data;
};

enum class SandboxState : std::uint8_t { kStarting, kReady, kStopping, kStopped, kUnavailable };
struct AgentSandboxStatus {
  SandboxState state = SandboxState::kStarting;
  std::optional<std::string> reason;  // written as null when none
};
// An app instance's view, written whole.
struct AgentAppStatus {
  boost::json::object instance;
};

struct HelpReference {
  std::string page;
  std::optional<std::string> section;
};
struct FileProblem {
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> column;
  std::string path;
  bool error = true;  // severity "error", else "warning"
  std::string code;
  std::string message;
  std::optional<std::string> hint;
  std::optional<HelpReference> reference;
};
enum class FileCheckKind : std::uint8_t { kWorkflow, kConnections, kAppManifest, kDashboard, kCollection, kBoard };
struct FileCheck {
  FileCheckKind kind = FileCheckKind::kWorkflow;
  bool valid = true;
  std::vector<FileProblem> problems;
  std::optional<std::string> file_id;
  std::optional<std::string> version_id;
  HelpReference reference;
  std::vector<std::string> path_changes;
};
enum class SandboxChangeKind : std::uint8_t { kCreated, kModified, kMoved };
struct SandboxChange {
  std::string path;
  std::string file_id;
  std::string version_id;
  SandboxChangeKind change = SandboxChangeKind::kCreated;
  std::optional<FileCheck> check;
};
struct AgentChangesSaved {
  std::uint64_t checkpoint = 0;
  std::vector<SandboxChange> files;
  std::vector<std::string> skipped;
};
struct PendingDelete {
  std::string path;
  std::string file_id;
};
struct PendingConflict {
  std::string path;
  std::string file_id;
  std::string base_version_id;
  std::string current_version_id;
};
struct AgentChangesPending {
  std::string change_set_id;
  std::vector<PendingDelete> deletes;
  std::vector<PendingConflict> conflicts;
};
// The finished reply, in the chat message's JSON form.
struct AgentDone {
  boost::json::object message;
};
struct AgentError {
  std::string code;
  std::string message;
};

using AgentStreamEvent =
    std::variant<AgentMessageStart, AgentTextDelta, AgentThinking, AgentToolCall, AgentToolResult, AgentToolProgress,
                 AgentSandboxStatus, AgentAppStatus, AgentChangesSaved, AgentChangesPending, AgentDone, AgentError>;

// "message_start", "text_delta", ..., "done", "error".
[[nodiscard]] std::string_view run_event_name(const AgentStreamEvent& event);
// The event's data object.
[[nodiscard]] boost::json::object run_event_data(const AgentStreamEvent& event);
// {"data": ..., "event": name}.
[[nodiscard]] boost::json::object run_event_to_json(const AgentStreamEvent& event);
// The compact JSON text of the event's data, keys sorted at every depth.
[[nodiscard]] std::string write_run_event_json(const AgentStreamEvent& event);

// How many events a turn's channel holds before a sender waits.
inline constexpr std::size_t kRunEventCapacity = 256;

using RunEventChannel = Channel<AgentStreamEvent>;

// The sending end of a turn's run-event channel: a send waits while the channel is full and is
// dropped once the receiving end has gone. Closing it ends the forwarder's loop.
class RunEvents {
 public:
  explicit RunEvents(std::shared_ptr<RunEventChannel> channel) : channel_(std::move(channel)) {}
  void send(AgentStreamEvent event) const { (void)channel_->send(std::move(event)); }
  void close() const { channel_->close(); }

 private:
  std::shared_ptr<RunEventChannel> channel_;
};

}  // namespace ruk::agent
