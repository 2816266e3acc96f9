#include "ruk/core/agent/flow_reach.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace ruk::agent {
namespace {

using Strings = std::vector<std::string>;
using Capabilities = std::set<std::uint8_t>;

WorkflowStep step(std::string id, StepSpec spec, Strings templates = {}) {
  return WorkflowStep{std::move(id), {}, std::move(templates), std::move(spec)};
}

// The starts come out in their fixed order, and only webhook and e-mail starts add capabilities.
TEST(FlowReach, StartsAndTheirCapabilities) {
  WorkflowSpec manual;
  manual.on.manual = true;
  const FlowReach only_manual = flow_reach_summary(manual, nullptr);
  EXPECT_EQ(only_manual.triggers, (std::vector<std::pair<bool, TriggerKind>>{{false, TriggerKind::kManual}}));
  EXPECT_TRUE(only_manual.capabilities.empty());
  EXPECT_TRUE(only_manual.steps.empty() && only_manual.connections.empty() && only_manual.spaces.empty());

  WorkflowSpec hooks;
  hooks.on.email = true;
  hooks.on.webhook = true;
  hooks.on.record = RecordTrigger{"tasks", RecordTriggerWhen::kEntered, "status", std::nullopt, "Done"};
  hooks.notify_channel = "ops";
  const FlowReach reach = flow_reach_summary(hooks, nullptr);
  EXPECT_EQ(reach.triggers, (std::vector<std::pair<bool, TriggerKind>>{
                                {true, TriggerKind::kWebhook}, {true, TriggerKind::kEmail}, {true, TriggerKind::kRecord}}));
  EXPECT_EQ(reach.capabilities, (Capabilities{kCapabilityWebhook, kCapabilityEmailTrigger}));
  EXPECT_EQ(reach.notify_channel, "ops");
  ASSERT_TRUE(reach.record_trigger);
  EXPECT_EQ(reach.record_trigger->when, "entered");
  EXPECT_EQ(reach.record_trigger->field, "status");
  EXPECT_EQ(reach.record_trigger->view_or_column, "Done") << "the column stands in for a missing view";
}

// Each step kind's reach: egress folded to small letters, action texts, default agent grants,
// asks and e-mail posts reaching people, and the capabilities they add.
TEST(FlowReach, WhatEachStepReaches) {
  WorkflowSpec spec;
  CodeStepSpec code;
  code.files = {std::string("b/*.csv"), std::string("**"), std::string("b/*.csv"), ReachedPath{"hr", "x"},
                ReachedPath{"hr", std::nullopt}};
  code.egress = {"API.Example.com", "api.example.com"};
  code.save_to = ReachedPath{"archive", "out/"};
  AgentStepSpec agent;
  agent.prompt = "summarise";
  AskStepSpec ask;
  ask.to = AskRecipient{AskRecipientKind::kRunStarter, ""};
  ask.show_details = boost::json::value{{"total", 3}};
  ask.show_files = {"f2", "f1"};
  ask.options = {{"yes", "approved"}, {"no", std::nullopt}};
  ask.items = AskItems{"steps.list.output", {{"keep", "kept"}, {"again", "approved"}}};
  spec.steps = {
      step("code", code),
      step("agent", agent),
      step("ask", ask),
      step("mail", PostStepSpec{"boss@example.com", true}),
      step("http", ActionStepSpec{HttpAction{"crm", "api.crm.test", HttpMethod::kPost, "/v1/leads"}}),
      step("http2", ActionStepSpec{HttpAction{"crm", std::nullopt, HttpMethod::kPost, "/v1/leads"}}),
      step("cal", ActionStepSpec{CalendarEventAction{Connector::kGoogle, "team", {"b", "a", "b"}}}),
      step("drive", ActionStepSpec{DriveFileAction{Connector::kMicrosoft, "Docs", "Reports"}}),
  };
  const FlowReach reach = flow_reach_summary(spec, nullptr);
  ASSERT_EQ(reach.steps.size(), 8u);

  const StepReach& c = reach.steps[0];
  EXPECT_EQ(c.patterns, (Strings{"**", "b/*.csv"}));
  EXPECT_TRUE(c.all_files);
  EXPECT_EQ(c.egress, Strings{"api.example.com"});
  EXPECT_EQ(c.reached_paths, (std::vector<SpacePath>{{"hr", ""}, {"hr", "x"}}));
  EXPECT_EQ(c.save_to, (SpacePath{"archive", "out/"}));

  ASSERT_TRUE(reach.steps[1].agent);
  EXPECT_EQ(reach.steps[1].agent->tools, (Strings{"files.read", "files.search", "files.write"}));
  EXPECT_TRUE(reach.steps[1].agent->default_model);

  const StepReach& a = reach.steps[2];
  EXPECT_EQ(a.option_targets, (Strings{"approved", "kept"}));
  ASSERT_EQ(a.audience.size(), 1u);
  EXPECT_EQ(std::get<AskAudience>(a.audience[0]).lines,
            (Strings{"details: {\"total\":3}", "file: f1", "file: f2", "items: steps.list.output"}));

  EXPECT_EQ(std::get<EmailAudience>(reach.steps[3].audience.at(0)).address, "boss@example.com");
  EXPECT_EQ(reach.steps[4].action->text, "POST api.crm.test /v1/leads");
  EXPECT_EQ(reach.steps[5].action->text, "POST /v1/leads");
  EXPECT_EQ(reach.steps[6].action->text, "calendar team inviting a, b");
  EXPECT_EQ(reach.steps[7].action->text, "drive Docs folder Reports");

  EXPECT_TRUE(reach.reaches_people);
  EXPECT_EQ(reach.capabilities, (Capabilities{kCapabilitySendsEmail, kCapabilityEgress, kCapabilitySavesFiles,
                                              kCapabilityConnections, kCapabilityActions}));
  ASSERT_EQ(reach.spaces.size(), 2u);
  EXPECT_EQ(reach.spaces[0].space, "archive");
  EXPECT_EQ(reach.spaces[0].writers, Strings{"code"});
  EXPECT_EQ(reach.spaces[1].readers, Strings{"code"}) << "two paths of one space make one reader";

  AgentStepSpec drives = agent;
  drives.tools = Strings{"files.write_drives"};
  drives.model = "m";
  spec.steps = {step("agent", drives)};
  const FlowReach writes = flow_reach_summary(spec, nullptr);
  EXPECT_EQ(writes.capabilities, Capabilities{kCapabilityWritesDrives});
  EXPECT_EQ(writes.steps[0].agent->models, Strings{"m"});
}

// Connections gather their steps in step order and their declarations; only steps that use a
// connection name what flows into them, and `run` paths never count.
TEST(FlowReach, ConnectionsAndWhatFlowsIntoThem) {
  CodeStepSpec uses;
  uses.connections = {"crm"};
  uses.messages = {{"sales", std::nullopt}};
  const Strings texts = {"{{ steps.extract.output.total }} for {{ run.id }}", "{{items[2].name}}"};
  WorkflowSpec spec;
  spec.steps = {step("first", uses, texts), step("plain", CodeStepSpec{}, texts),
                step("second", ActionStepSpec{HttpAction{"crm", std::nullopt, HttpMethod::kGet, "/x"}}),
                step("third", CodeStepSpec{{}, {}, {}, {"mail"}, std::nullopt, std::nullopt})};
  const std::map<std::string, ConnectionDeclaration> declared = {
      {"crm", ConnectionDeclaration{{"b.test", "a.test", "b.test"}, "oauth", "http", "the CRM"}}};
  const FlowReach reach = flow_reach_summary(spec, &declared);

  EXPECT_EQ(reach.steps[0].data_refs, (Strings{"items[2]", "messages: sales", "steps.extract"}));
  EXPECT_TRUE(reach.steps[1].data_refs.empty());
  EXPECT_EQ(reach.referencing_steps, Strings{"first"});
  ASSERT_EQ(reach.connections.size(), 2u);
  EXPECT_EQ(reach.connections[0].name, "crm");
  EXPECT_EQ(reach.connections[0].steps, (Strings{"first", "second"}));
  EXPECT_EQ(reach.connections[0].hosts, (Strings{"a.test", "b.test"}));
  EXPECT_TRUE(reach.connections[0].declared);
  EXPECT_EQ(reach.connections[1].name, "mail");
  EXPECT_FALSE(reach.connections[1].declared);
  EXPECT_TRUE(reach.capabilities.contains(kCapabilityConnections));
}

// Record steps fall back to the record trigger's collection and file it by their operation.
TEST(FlowReach, RecordSteps) {
  WorkflowSpec spec;
  spec.on.record = RecordTrigger{"tasks", RecordTriggerWhen::kCreated, std::nullopt, "board", "col"};
  spec.steps = {step("read", RecordStepSpec{std::nullopt, RecordOperation::kList}),
                step("write", RecordStepSpec{"notes", RecordOperation::kUpsert}),
                step("drop", RecordStepSpec{"old", RecordOperation::kDelete})};
  const FlowReach reach = flow_reach_summary(spec, nullptr);
  EXPECT_EQ(reach.steps[0].collections_read, Strings{"tasks"});
  EXPECT_EQ(reach.steps[1].collections_written, Strings{"notes"});
  EXPECT_EQ(reach.steps[2].collections_deleted, Strings{"old"});
  EXPECT_EQ(reach.record_trigger->view_or_column, "board");
}

}  // namespace
}  // namespace ruk::agent
