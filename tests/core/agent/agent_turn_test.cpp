#include "ruk/core/agent/agent_turn.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ruk/core/store/ask_store.hpp"
#include "fake_flow_engine.hpp"
#include "turn_fixture.hpp"

namespace ruk::agent::testing {
namespace {

namespace bj = boost::json;
namespace fe = fake_provider::events;
using namespace std::chrono_literals;

bj::value parse(std::string_view text) { return json::parse(text).value(); }

class AgentTurnTest : public TurnFixture {};

// The streamed reply is stored with the run's id, with the turn's model messages, and the run's
// events reach the job's stream in order.
TEST_F(AgentTurnTest, StoresTheStreamedReplyUnderTheRunId) {
  provider.script(fake_provider::text_reply(std::vector<std::string>{"Hel", "lo"}));
  EXPECT_EQ(run(), TurnOutcome::completed());

  const auto rows = messages();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[1].id, "run1");
  const auto reply = parse(rows[1].chat_json);
  EXPECT_EQ(reply.at("role"), "assistant");
  EXPECT_EQ(reply.at("parts").at(0).at("text"), "Hello");
  EXPECT_EQ(reply.at("author").at("id"), "ruk");
  EXPECT_EQ(reply.at("acting_for").at("id"), "u1");
  EXPECT_EQ(reply.at("read_through"), "m1");
  EXPECT_EQ(rows[1].api_json, R"([{"content":[{"text":"Hello","type":"text"}],"role":"assistant"}])");

  EXPECT_EQ(job_event_names(), (std::vector<std::string>{"message_start", "text_delta", "text_delta", "done"}));
  const auto first = parse(provider.requests().at(0).body);
  EXPECT_EQ(first.at("messages").at(0).at("content").at(0).at("text"), "Hi there");
  EXPECT_EQ(provider.requests().at(0).header("anthropic-beta"),
            "server-side-fallback-2026-07-01,compact-2026-01-12,thinking-binding-controls-2026-08-01");

  // The next turn replays the stored model messages.
  add_person_message("m2", "And now?");
  provider.script(fake_provider::text_reply("Fine."));
  stop_cell = std::make_shared<jobs::StopCell>();
  EXPECT_EQ(agent_turn(*env, TurnJob{"run2", {}, stop_cell, transport}, payload()), TurnOutcome::completed());
  EXPECT_EQ(parse(provider.requests().at(1).body).at("messages").as_array().size(), 3U);
}

// Refusals before any model call: no request, no run event.
TEST_F(AgentTurnTest, RefusesBeforeTheModelRuns) {
  struct Case {
    std::string model;
    std::optional<std::string> agent_id;
    std::string conversation_id;
    TurnOutcome outcome;
  };
  const Case cases[] = {
      {"gpt-6.2-sol", std::nullopt, "c1",
       TurnOutcome::failed("invalid_model", "the built-in assistant can't use gpt-6.2-sol")},
      {"claude-haiku-5-5", std::nullopt, "c1",
       TurnOutcome::failed("invalid_model", "the built-in assistant can't use claude-haiku-5-5")},
      {"claude-sonnet-5-5", std::string("helper"), "c1",
       TurnOutcome::failed("invalid_agent", "agent helper is not active in this space")},
      {"claude-sonnet-5-5", std::nullopt, "gone", TurnOutcome::failed("not_found", "conversation not found")},
  };
  for (const auto& c : cases) {
    auto p = payload(c.model);
    p.agent_id = c.agent_id;
    p.conversation_id = c.conversation_id;
    EXPECT_EQ(agent_turn(*env, job(), p), c.outcome) << c.model;
  }
  // "ruk" names the built-in assistant whatever the conversation's agent.
  provider.script(fake_provider::text_reply("ok"));
  auto p = payload();
  p.agent_id = "ruk";
  EXPECT_EQ(agent_turn(*env, job(), p), TurnOutcome::completed());
  EXPECT_EQ(provider.requests().size(), 1U);
}

// Provider failures become the turn's error with the provider's code; the reply of what arrived
// before stays.
TEST_F(AgentTurnTest, ProviderFailures) {
  using fake_provider::error_reply;
  struct Case {
    std::string name;
    std::vector<fake_provider::Reply> replies;
    std::string code;
    std::size_t requests;
    std::string message;  // "" : not checked
  };
  const Case cases[] = {
      {"401", {error_reply(401, "authentication_error", "invalid x-api-key")}, "provider_auth_failed", 1,
       "anthropic answered 401 authentication_error: invalid x-api-key"},
      {"500s", {error_reply(500, "api_error", "a"), error_reply(500, "api_error", "b"), error_reply(500, "api_error", "c")},
       "upstream_error", 3, "model provider error 500: c"},
      {"too long", {error_reply(400, "invalid_request_error", "prompt is too long: 300000 tokens > 200000")},
       "conversation_too_long", 1, "the conversation no longer fits the model's context window"},
      {"overload", {error_reply(529, "overloaded_error", "x"), error_reply(529, "overloaded_error", "x"),
                    error_reply(529, "overloaded_error", "x")},
       "overloaded", 3, "the model provider is overloaded"},
      {"in-stream overload", {fake_provider::stream_of({fe::message_start(), fe::error("overloaded_error", "Overloaded")})},
       "overloaded", 1, ""},
      {"early end", {fake_provider::stream_of({fe::message_start(), fe::text_start(0), fe::text_delta(0, "Hel")})},
       "upstream_error", 1, "stream error: the stream ended before message_stop"},
      {"refusal", {fake_provider::text_reply("No.", "refusal")}, "refused", 1,
       "The assistant declined to continue with this request."},
  };
  for (const auto& c : cases) {
    fake_provider::FakeProvider fresh;
    for (const auto& r : c.replies) fresh.script(r);
    client->current = instant_client(fresh);
    const TurnOutcome outcome = run();
    EXPECT_EQ(outcome.kind, TurnOutcome::Kind::kFailed) << c.name;
    EXPECT_EQ(outcome.error.code, c.code) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(outcome.error.message, c.message) << c.name;
    }
    EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
  }
  // The early end kept the partial reply.
  const auto rows = messages();
  bool partial = false;
  for (const auto& row : rows) partial = partial || row.chat_json.find("\"Hel\"") != std::string::npos;
  EXPECT_TRUE(partial);
}

// A stop: the partial reply is kept; the person's stop is "cancelled", a time limit "timeout".
TEST_F(AgentTurnTest, AStopKeepsWhatArrived) {
  struct Case {
    jobs::StopReason reason;
    TurnOutcome outcome;
    std::string last_code;
  };
  const Case cases[] = {
      {jobs::StopReason::kCancelled, TurnOutcome::cancelled(), "cancelled"},
      {jobs::StopReason::kTimedOut, TurnOutcome::failed("timeout", "the turn exceeded its timeout"), "interrupted"},
      {jobs::StopReason::kShutdown,
       TurnOutcome::failed("interrupted", "The assistant was interrupted. Please send your message again."),
       "interrupted"},
  };
  int n = 0;
  for (const auto& c : cases) {
    fake_provider::FakeProvider held_provider;
    auto held = fake_provider::text_reply(std::vector<std::string>{"Hel", "lo"});
    held.hold_after = 3;
    held_provider.script(held);
    client->current = instant_client(held_provider);
    std::stop_source source;
    auto cell = std::make_shared<jobs::StopCell>();
    const std::string run_id = "stop" + std::to_string(n++);
    std::jthread stopper([&] {
      held_provider.wait_until_held(10s);
      while (true) {
        auto stream = transport->subscribe_events(run_id, 0);
        std::stop_source now;
        now.request_stop();
        int seen = 0;
        while (stream && (*stream)->next(now.get_token())) ++seen;
        if (seen >= 2) break;  // message_start and "Hel"
        std::this_thread::yield();
      }
      jobs::request_stop(source, *cell, c.reason);
    });
    const TurnOutcome outcome = agent_turn(*env, TurnJob{run_id, source.get_token(), cell, transport}, payload());
    held_provider.release();
    EXPECT_EQ(outcome, c.outcome);
    const auto rows = messages();
    EXPECT_EQ(rows.back().id, run_id);
    EXPECT_EQ(parse(rows.back().chat_json).at("parts").at(0).at("text"), "Hel");
    auto events = transport->subscribe_events(run_id, 0);
    std::stop_source now;
    now.request_stop();
    std::string last;
    while (auto e = (*events)->next(now.get_token())) last = json::write((*e)->data);
    EXPECT_NE(last.find("\"code\":\"" + c.last_code + "\""), std::string::npos) << last;
  }
}

// A tool call round-trips through the dispatcher: unknown tools and broken input are outcomes the
// model reads, never a failed turn.
TEST_F(AgentTurnTest, ToolCallsRoundTrip) {
  provider.script(fake_provider::stream_of(
      {fe::message_start(), fe::tool_use_start(0, "t1", "nope"), fe::input_json_delta(0, "{}"), fe::block_stop(0),
       fe::tool_use_start(1, "t2", "read_file"), fe::input_json_delta(1, "{\"file_id\":"), fe::block_stop(1),
       fe::message_delta("tool_use"), fe::message_stop()}));
  provider.script(fake_provider::text_reply("Done."));
  EXPECT_EQ(run(), TurnOutcome::completed());
  const auto second = parse(provider.requests().at(1).body).at("messages").as_array();
  const auto& results = second.back().at("content").as_array();
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(results[0].at("content"), R"({"error":{"code":"unknown_tool","message":"Unknown tool nope"}})");
  EXPECT_EQ(results[1].at("content"), R"({"INVALID_JSON":"{\"file_id\":"})");
  EXPECT_EQ(second[second.size() - 2].at("content").at(1).at("input"), parse(R"({"INVALID_JSON":"{\"file_id\":"})"));

  const auto reply = parse(messages().back().chat_json);
  ASSERT_EQ(reply.at("parts").as_array().size(), 3U);
  EXPECT_EQ(reply.at("parts").at(0).at("status"), "error");
  EXPECT_EQ(reply.at("parts").at(2).at("text"), "Done.");
  EXPECT_EQ(parse(messages().back().api_json).as_array().size(), 3U);
  EXPECT_EQ(job_event_names(), (std::vector<std::string>{"message_start", "tool_call", "tool_result", "tool_call",
                                                          "tool_result", "text_delta", "done"}));
}

TEST_F(AgentTurnTest, TheChannelBlock) {
  conversation.workspace_id = "w1";
  conversation.channel_id = "ch1";
  ASSERT_TRUE(stores.conversation_store->put_conversation(conversation, {}));
  ChannelView channel;
  channel.name = "gen\neral\t";
  channel.purpose = std::string(1500, 'p');
  channel.default_agent = "helper";
  channel.pinned_file_ids = {"f-root", "missing", "f-deep"};
  env->channel = channel;
  env->gate_open = true;
  provider.script(fake_provider::text_reply("ok"));
  const TurnOutcome outcome = run();
  ASSERT_EQ(outcome, TurnOutcome::completed()) << outcome.error.message;
  const auto system = parse(provider.requests().at(0).body).at("system").as_array();
  std::string block;
  for (const auto& b : system) {
    if (b.at("text").as_string().starts_with("<ruk_channel>")) block = b.at("text").as_string();
  }
  EXPECT_EQ(block, "<ruk_channel>\nname: gen eral \npurpose: " + std::string(1000, 'p') +
                       "\ndefault_agent: agent:helper\npinned_files:\n- ruk-file:f-root /plan.md\n- ruk-file:f-deep /a/b /x y.md\n"
                       "</ruk_channel>");
  // The people context: the acting-for block closes the transcript's context message.
  const auto request_messages = parse(provider.requests().at(0).body).at("messages").as_array();
  EXPECT_EQ(request_messages.back().at("content").as_array().back().at("text"),
            "<ruk_acting_for>\nparticipant: user:u1\n</ruk_acting_for>");
}

// A flow step's turn offers the step's tools, not the agent's, and tells the model it runs
// unattended after the agent's own instructions; a step the flow engine doesn't know runs as a chat.
TEST_F(AgentTurnTest, AFlowStepRunsWithTheStepsSetup) {
  conversation.workspace_id = "w1";
  ASSERT_TRUE(stores.conversation_store->put_conversation(conversation, {}));
  auto engine = std::make_shared<FakeFlowEngine>();
  FlowStepView step = agent_step("summarise");
  step.tools = std::vector<std::string>{"files.search"};
  step.output = bj::object{{"type", "object"}};
  engine->steps = std::vector<FlowStepView>{step};
  engine->records = {{{"summarise", 1}, {}}};
  StoreTurnEnvironmentOptions options = env_options;
  options.flow_steps = engine;
  env = std::make_shared<RecordingEnvironment>(std::move(options));

  jobs::AgentTurnPayload p = payload();
  p.trigger = jobs::TriggerRef{"t1", Instant::from_unix_seconds(1'700'000'000), "run1", "summarise"};
  provider.script(fake_provider::text_reply("ok"));
  const TurnOutcome outcome = agent_turn(*env, job(), p);
  ASSERT_EQ(outcome, TurnOutcome::completed()) << outcome.error.message;
  const auto body = parse(provider.requests().at(0).body);
  std::vector<std::string> tools;
  for (const auto& tool : body.at("tools").as_array()) tools.emplace_back(tool.at("name").as_string());
  EXPECT_EQ(tools, (std::vector<std::string>{"search_files", "submit_result"}));
  std::string system;
  for (const auto& block : body.at("system").as_array()) system += block.at("text").as_string();
  EXPECT_NE(system.find("You are running step `summarise` of a flow, with no person present."), std::string::npos);

  p.trigger->step_id = "elsewhere";
  provider.script(fake_provider::text_reply("ok"));
  stop_cell = std::make_shared<jobs::StopCell>();
  ASSERT_EQ(agent_turn(*env, TurnJob{"run2", {}, stop_cell, transport}, p), TurnOutcome::completed());
  std::vector<std::string> chat_tools;
  const auto chat_body = parse(provider.requests().at(1).body);
  for (const auto& tool : chat_body.at("tools").as_array())
    chat_tools.emplace_back(tool.at("name").as_string());
  EXPECT_NE(chat_tools, tools);
}

// A turn that resumes from an answered ask tells the model the outcome; one still open tells nothing.
TEST_F(AgentTurnTest, AResumedAskBringsItsOutcome) {
  store::AskRecord ask;
  ask.organisation_id = "o1";
  ask.workspace_id = "w1";
  ask.id = "ask-1";
  ask.kind = store::AskKind::kApproval;
  ask.status = store::AskStatus::kAnswered;
  ask.agent_id = "ruk";
  ask.decision = store::AskDecision::kApproved;
  ask.resolved_by = store::ActorRef{store::ActorType::kUser, "u2"};
  ask.answer = "go";
  ASSERT_TRUE(stores.ask_store->put_ask(ask, {}));
  ask.id = "ask-2";
  ask.status = store::AskStatus::kOpen;
  ASSERT_TRUE(stores.ask_store->put_ask(ask, {}));

  provider.script(fake_provider::text_reply("ok"));
  auto p = payload();
  p.resume_ask_id = "ask-1";
  ASSERT_EQ(agent_turn(*env, job(), p), TurnOutcome::completed());
  const auto sent = parse(provider.requests().at(0).body).at("messages").as_array();
  EXPECT_EQ(sent.back().at("content").at(0).at("text"),
            "<ruk_ask_outcome>\nask_id: ask-1\nkind: approval\noutcome: approved\nperson: user:u2\nanswer: go\n"
            "</ruk_ask_outcome>");
  // The reply is stored even though the model only answered: the turn carried an ask outcome.
  EXPECT_EQ(parse(messages().back().api_json).as_array().size(), 2U);

  provider.script(fake_provider::text_reply("ok"));
  p.resume_ask_id = "ask-2";
  ASSERT_EQ(agent_turn(*env, TurnJob{"run2", {}, stop_cell, transport}, p), TurnOutcome::completed());
  EXPECT_EQ(parse(provider.requests().at(1).body).at("messages").as_array().back().at("role"), "assistant")
      << "no context message: the last message is the earlier reply's";
}

TEST(AskOutcomeBlock, NamesTheOutcome) {
  AskView ask{"a1", AskKind::kApproval, AskState::kAnswered, false, "u2", "no <way> & \"not\"\nnow"};
  EXPECT_EQ(ask_outcome_block(ask),
            "<ruk_ask_outcome>\nask_id: a1\nkind: approval\noutcome: rejected\nperson: user:u2\n"
            "answer: no &lt;way&gt; &amp; &quot;not&quot;\nnow\n</ruk_ask_outcome>");
  EXPECT_EQ(ask_outcome_block(AskView{"a2", AskKind::kQuestion, AskState::kExpired, std::nullopt, std::nullopt, std::nullopt}),
            "<ruk_ask_outcome>\nask_id: a2\nkind: question\noutcome: expired\n</ruk_ask_outcome>");
}

// A forwarder that fails ends the run failed, never completed.
TEST_F(AgentTurnTest, AFailedForwarderFailsTheRun) {
  // A transport whose publish throws stands for a forwarder that dies.
  class ThrowingTransport final : public jobs::JobTransport {
   public:
    Result<void, jobs::TransportError> prepare_consumers(const std::vector<std::string>&) override { return {}; }
    Result<void, jobs::TransportError> publish_job(const jobs::JobMessage&) override { return {}; }
    Result<void, jobs::TransportError> republish_job(const jobs::JobMessage&) override { return {}; }
    jobs::QueueStats queue_stats(std::string_view, jobs::JobPriority) override { return {}; }
    Result<std::vector<std::unique_ptr<jobs::JobDelivery>>, jobs::TransportError> fetch_deliveries(
        std::string_view, jobs::JobPriority, std::size_t, std::chrono::nanoseconds, std::stop_token) override {
      return std::vector<std::unique_ptr<jobs::JobDelivery>>{};
    }
    Result<void, jobs::TransportError> publish_dead_letter(const jobs::JobMessage&, const jobs::JobFailure&) override {
      return {};
    }
    Result<std::uint64_t, jobs::TransportError> publish_event(std::string_view, jobs::JobEvent) override {
      throw std::runtime_error("the event bus broke");
    }
    Result<std::unique_ptr<jobs::EventStream>, jobs::TransportError> subscribe_events(std::string_view,
                                                                                      std::uint64_t) override {
      return fail(jobs::TransportError{"no"});
    }
    Result<void, jobs::TransportError> broadcast_cancel(std::string_view) override { return {}; }
    Result<std::unique_ptr<jobs::DeliveryStream>, jobs::TransportError> exhausted_deliveries() override {
      return fail(jobs::TransportError{"no"});
    }
    Result<std::unique_ptr<jobs::CancelStream>, jobs::TransportError> subscribe_cancels() override {
      return fail(jobs::TransportError{"no"});
    }
    Result<void, jobs::TransportError> advertise_kind(std::string_view) override { return {}; }
    Result<bool, jobs::TransportError> kind_has_consumer(std::string_view) override { return true; }
    Result<void, jobs::TransportError> store_value(std::string_view, std::string_view) override { return {}; }
    Result<std::optional<std::string>, jobs::TransportError> load_value(std::string_view) override {
      return std::optional<std::string>{};
    }
    bool is_open() const override { return true; }
  };
  provider.script(fake_provider::text_reply(std::vector<std::string>(300, "x")));
  const TurnOutcome outcome =
      agent_turn(*env, TurnJob{"run1", {}, stop_cell, std::make_shared<ThrowingTransport>()}, payload());
  EXPECT_EQ(outcome, TurnOutcome::failed("internal", "an internal error occurred"));
}

// The job around the turn: announcements, the principal, and the queue's hand-off.
TEST_F(AgentTurnTest, TheJobAnnouncesTheRunAndHandsTheQueueOn) {
  AgentTurnJobs jobs_runner(env);
  store::JobRecord record;
  record.id = "run1";
  record.organisation_id = "o1";
  record.resource_id = "c1";

  auto missing = payload();
  missing.user_id = "nobody";
  const TurnOutcome refused = jobs_runner.run_turn_job(job(), record, missing);
  EXPECT_EQ(refused, TurnOutcome::failed("unauthenticated", "a valid session is required"));
  EXPECT_TRUE(provider.requests().empty());
  EXPECT_EQ(env->run_events, (std::vector<std::string>{"run_started", "run_finished"}));
  ASSERT_EQ(env->settled.size(), 1U);
  EXPECT_EQ(env->settled[0], QueueFailure::kFailed);

  provider.script(fake_provider::text_reply("ok"));
  EXPECT_EQ(jobs_runner.run_turn_job(job(), record, payload()), TurnOutcome::completed());
  EXPECT_EQ(env->settled.back(), std::nullopt);

  env->settle_fails = true;
  provider.script(fake_provider::text_reply("ok"));
  (void)jobs_runner.run_turn_job(job(), record, payload());
  ASSERT_EQ(env->advanced.size(), 1U) << "a failed hand-off queues the follow-up";
}

TEST_F(AgentTurnTest, TheQueueAdvanceJob) {
  AgentTurnJobs jobs_runner(env);
  jobs::JobContext context;
  // No newer turn: the queue is settled with the payload's failure.
  auto done = jobs_runner.advance_conversation_queue_job(context, jobs::QueueAdvancePayload{"o1", "c1", "run1", std::nullopt});
  EXPECT_TRUE(done);
  ASSERT_EQ(env->settled.size(), 1U);
  env->settle_fails = true;
  auto retried = jobs_runner.advance_conversation_queue_job(
      context, jobs::QueueAdvancePayload{"o1", "c1", "run1", jobs::QueuePauseReason::kFailed});
  ASSERT_FALSE(retried);
  EXPECT_EQ(retried.error().kind, jobs::JobError::Kind::kRetry);
}

}  // namespace
}  // namespace ruk::agent::testing
