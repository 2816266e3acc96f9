#include "ruk/core/agent/run_events.hpp"

#include <gtest/gtest.h>

namespace ruk::agent {
namespace {

namespace bj = boost::json;

// The data text of each event, keys sorted at every depth and "left out" rules applied.
TEST(RunEvents, WriteTheirDataWithSortedKeys) {
  AgentToolResult bare{"t1", true, "Listed files", {}, {}, std::nullopt, {}};
  AgentToolResult full{"t2", false, "s", {InvalidatedResource::kFiles, InvalidatedResource::kTrash},
                       bj::array{bj::object{{"name", "a"}, {"file_id", "f"}}}, bj::value(bj::object{{"kind", "ignored"}, {"uri", "u"}}),
                       bj::array{bj::object{{"url", "https://x"}, {"title", "X"}}}};
  FileCheck check;
  check.kind = FileCheckKind::kWorkflow;
  check.reference = {"flow-file-reference", std::nullopt};
  check.problems.push_back(FileProblem{std::nullopt, 3, "a.yaml", false, "c", "m", std::nullopt, std::nullopt});
  AgentChangesSaved saved{7, {SandboxChange{"a", "f", "v", SandboxChangeKind::kModified, std::nullopt},
                              SandboxChange{"b", "g", "w", SandboxChangeKind::kCreated, check}},
                          {"x"}};
  struct Case {
    AgentStreamEvent event;
    std::string name;
    std::string data;
  };
  const Case cases[] = {
      {AgentMessageStart{"m1", "claude-sonnet-5-5"}, "message_start", R"({"message_id":"m1","model":"claude-sonnet-5-5"})"},
      {AgentTextDelta{"Hel"}, "text_delta", R"({"text":"Hel"})"},
      {bare, "tool_result", R"({"id":"t1","invalidates":[],"status":"ok","summary":"Listed files"})"},
      {full, "tool_result",
       R"({"files":[{"file_id":"f","name":"a"}],"id":"t2","invalidates":["files","trash"],"sources":[{"title":"X","url":"https://x"}],"status":"error","summary":"s","view":{"kind":"ignored","uri":"u"}})"},
      {AgentToolCall{"t", "list_files", bj::object{{"workspace_id", "w"}, {"b", 1}}}, "tool_call",
       R"({"id":"t","input":{"b":1,"workspace_id":"w"},"name":"list_files"})"},
      {AgentSandboxStatus{SandboxState::kReady, std::nullopt}, "sandbox_status", R"({"reason":null,"state":"ready"})"},
      {saved, "changes_saved",
       R"({"checkpoint":7,"files":[{"change":"modified","file_id":"f","path":"a","version_id":"v"},)"
       R"({"change":"created","check":{"kind":"workflow","problems":[{"code":"c","column":3,"message":"m","path":"a.yaml","severity":"warning"}],)"
       R"("reference":{"page":"flow-file-reference"},"valid":true},"file_id":"g","path":"b","version_id":"w"}],"skipped":["x"]})"},
      {AgentError{"cancelled", "The run was stopped."}, "error", R"({"code":"cancelled","message":"The run was stopped."})"},
      {AgentDone{bj::object{{"role", "assistant"}, {"id", "r"}}}, "done", R"({"message":{"id":"r","role":"assistant"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_event_name(c.event), c.name);
    EXPECT_EQ(write_run_event_json(c.event), c.data) << c.name;
  }
}

TEST(RunEvents, ASendAfterTheReceiverIsGoneIsDropped) {
  auto channel = std::make_shared<RunEventChannel>(kRunEventCapacity);
  RunEvents events(channel);
  events.send(AgentTextDelta{"a"});
  channel->close();
  events.send(AgentTextDelta{"b"});  // does not wait or fail
  EXPECT_EQ(channel->size(), 1U);
}

}  // namespace
}  // namespace ruk::agent
