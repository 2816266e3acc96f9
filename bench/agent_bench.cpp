// The agent's hot paths: decoding a provider's event stream, assembling the request of a long
// conversation, and the time from queueing a turn in the Local organisation to its first run event
// against the fake provider on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <deque>

#include <boost/json.hpp>

#include "fake_provider.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/messages_client.hpp"
#include "ruk/core/agent/provider_event_stream.hpp"
#include "ruk/core/agent/request_assembly.hpp"
#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/local/local_organisation.hpp"

namespace {

using namespace ruk;
namespace bj = boost::json;
namespace fe = fake_provider::events;

class ChunkBody final : public agent::ResponseBody {
 public:
  explicit ChunkBody(const std::vector<std::string>& chunks) : chunks_(chunks.begin(), chunks.end()) {}
  Result<std::optional<std::string>, std::string> next_chunk(std::stop_token) override {
    if (chunks_.empty()) return std::optional<std::string>{};
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return std::optional<std::string>(std::move(chunk));
  }

 private:
  std::deque<std::string> chunks_;
};

// A reply of 10,000 text deltas, cut into the 16 KiB chunks a socket read gives.
void BM_DecodeEvents(benchmark::State& state) {
  std::string body = fe::message_start() + fe::text_start(0);
  for (int i = 0; i < 10'000; ++i) body += fe::text_delta(0, "some streamed words ");
  body += fe::block_stop(0) + fe::message_delta("end_turn") + fe::message_stop();
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < body.size(); at += 16'384) chunks.push_back(body.substr(at, 16'384));
  std::int64_t events = 0;
  for (auto _ : state) {
    agent::ProviderEventStream stream(std::make_unique<ChunkBody>(chunks));
    while (auto item = stream.next()) {
      benchmark::DoNotOptimize(item);
      ++events;
    }
  }
  state.SetItemsProcessed(events);
  state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
}
BENCHMARK(BM_DecodeEvents)->Unit(benchmark::kMillisecond);

// The request of a 200-message conversation with tool calls, written as the client sends it.
void BM_AssembleRequest200(benchmark::State& state) {
  bj::array transcript;
  for (int i = 0; i < 100; ++i) {
    transcript.push_back(bj::object{
        {"role", "user"},
        {"content", bj::array{bj::object{{"type", "text"}, {"text", std::string(400, 'q')}},
                              bj::object{{"type", "tool_result"}, {"tool_use_id", "t" + std::to_string(i)},
                                         {"content", std::string(800, 'r')}}}}});
    transcript.push_back(bj::object{
        {"role", "assistant"},
        {"content", bj::array{bj::object{{"type", "text"}, {"text", std::string(600, 'a')}},
                              bj::object{{"type", "tool_use"}, {"id", "t" + std::to_string(i + 1)}, {"name", "read_file"},
                                         {"input", {{"file_id", "f"}, {"offset", nullptr}}}}}}});
  }
  agent::RequestInputs inputs{"claude-sonnet-5-5", std::nullopt, true, true, {}};
  inputs.flags.help = true;
  inputs.flags.collections = true;
  inputs.flags.web_fetch = true;
  agent::SpaceContext space;
  for (auto _ : state) {
    const agent::ModelRequest request = agent::assemble_model_request(inputs, space, transcript);
    benchmark::DoNotOptimize(agent::write_sorted(request.body));
  }
}
BENCHMARK(BM_AssembleRequest200)->Unit(benchmark::kMillisecond);

// From queueing "agent.turn" in the Local organisation (kept in memory) to the first run event in
// the job's event stream, against the fake provider.
void BM_TurnToFirstEvent(benchmark::State& state) {
  fake_provider::FakeProvider provider;
  provider.set_responder([](const fake_provider::RecordedRequest&) { return fake_provider::text_reply("Hello"); });
  local::LocalStartOptions options;
  options.env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "USER") return std::string("bench");
    return std::nullopt;
  };
  options.model_client = std::make_shared<agent::MessagesClient>("k", provider.base_url());
  auto org = local::open_local_organisation(std::move(options)).value();
  const auto& core = org->services()->core;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store::ConversationRecord conversation;
    conversation.id = "c" + std::to_string(n++);
    conversation.organisation_id = org->owner().organisation_id;
    conversation.user_id = org->owner().user_id;
    conversation.title = "t";
    (void)core.stores.conversation_store->insert_conversation(conversation);
    store::StoredMessage question{"m-" + conversation.id, 0, Instant::from_unix_seconds(1'700'000'000),
                                  R"({"id":"m","role":"user","parts":[],"created_at":"2023-11-14T22:13:20Z"})",
                                  R"([{"role":"user","content":"Hi"}])"};
    (void)core.stores.conversation_store->append_message(conversation.organisation_id, conversation.id, question);
    jobs::AgentTurnPayload payload;
    payload.organisation_id = conversation.organisation_id;
    payload.user_id = conversation.user_id;
    payload.conversation_id = conversation.id;
    payload.model = org->services()->config().default_model;
    jobs::EnqueueOptions enqueue;
    enqueue.organisation_id = conversation.organisation_id;
    enqueue.resource_id = conversation.id;
    state.ResumeTiming();
    auto queued = jobs::enqueue_job(*core.jobs, "agent.turn", jobs::to_json(payload), enqueue).value();
    auto events = jobs::follow_job_events(*core.jobs, queued.id, 0).value();
    while (auto event = events->next({})) {
      if (*event && (*event)->name != "job.status") break;
    }
    state.PauseTiming();
    (void)jobs::wait_for_job(*core.jobs, queued.id, std::chrono::seconds(30), std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TurnToFirstEvent)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
