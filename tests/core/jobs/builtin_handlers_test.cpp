#include "ruk/core/jobs/builtin_handlers.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

using namespace std::chrono_literals;

boost::json::value js(std::string_view text) { return boost::json::parse(text); }

struct FakeExtraction final : TextExtraction {
  Result<std::uint64_t, std::string> extract_answer = std::uint64_t{42};
  Result<void, std::string> record_answer;
  std::vector<std::pair<SearchExtract, std::uint64_t>> recorded;
  int calls = 0;
  Result<std::uint64_t, std::string> extract_version_text(JobContext&, const SearchExtract&) override {
    ++calls;
    return extract_answer;
  }
  Result<void, std::string> record_text_extracted(const SearchExtract& p, std::uint64_t chars) override {
    if (record_answer) recorded.emplace_back(p, chars);
    return record_answer;
  }
};

struct FakeTrash final : TrashPurging {
  std::vector<std::string> entries;
  std::vector<std::string> purged;
  std::optional<std::string> list_error;
  std::stop_source* cancel_after_first = nullptr;
  Result<TrashPage, std::string> list_trash(const std::string&, const std::string&,
                                            const std::optional<std::string>& after, std::uint32_t limit) override {
    if (list_error) return fail(*list_error);
    EXPECT_EQ(limit, kTrashPageSize);
    TrashPage page;
    auto it = after ? std::find(entries.begin(), entries.end(), *after) + 1 : entries.begin();
    for (; it != entries.end() && page.entry_ids.size() < limit; ++it) page.entry_ids.push_back(*it);
    if (it != entries.end()) page.next_after = page.entry_ids.back();
    return page;
  }
  Result<PurgedCounts, std::string> purge_trash_entry(const std::string&, const std::string&,
                                                      const std::string& entry_id) override {
    purged.push_back(entry_id);
    if (cancel_after_first != nullptr) cancel_after_first->request_stop();
    return PurgedCounts{1, 2, 100};
  }
};

struct FakeRunner final : AgentTurnRunner {
  std::vector<AgentTurnPayload> runs;
  std::vector<JobRecord> closed;
  RunOutcome run_agent_turn_job(JobContext&, const AgentTurnPayload& payload) override {
    runs.push_back(payload);
    return std::optional<boost::json::value>{};
  }
  void close_run_after_job(const JobRecord& job) override { closed.push_back(job); }
};

struct FakeQueue final : ConversationQueue {
  int calls = 0;
  RunOutcome advance_conversation_queue_job(JobContext&, const QueueAdvancePayload&) override {
    ++calls;
    return fail(JobError::retry("store busy"));
  }
};

struct FakeExports final : DataExports {
  int calls = 0;
  RunOutcome run_data_export_job(JobContext&, const ExportPayload&, const std::optional<std::string>& setting) override {
    ++calls;
    EXPECT_FALSE(setting);
    return std::optional<boost::json::value>{};
  }
};

class BuiltinHandlersTest : public ::testing::Test {
 protected:
  BuiltinHandlersTest() { context.stop = stop.get_token(); }

  std::stop_source stop;
  JobContext context;
  std::shared_ptr<FakeExtraction> extraction = std::make_shared<FakeExtraction>();
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>();
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  std::shared_ptr<FakeQueue> conversation_queue = std::make_shared<FakeQueue>();
  std::shared_ptr<FakeExports> exports = std::make_shared<FakeExports>();
};

TEST_F(BuiltinHandlersTest, RegistrationOrderPoliciesAndTheSearchIndexCondition) {
  HandlerMap handlers;
  BuiltinHandlerServices services{trash, exports, runner, conversation_queue, nullptr};
  ASSERT_TRUE(register_builtin_handlers(handlers, services));
  EXPECT_FALSE(handlers.contains("search.extract"));
  services.extraction = extraction;
  ASSERT_TRUE(register_builtin_handlers(handlers, services));

  struct Case {
    std::string kind;
    std::chrono::seconds timeout;
    std::uint32_t attempts;
    std::uint32_t concurrency;
  };
  const Case cases[] = {
      {"search.extract", 900s, 5, 4},   {"conversation.queue_advance", 120s, 8, 4}, {"file.purge", 1800s, 5, 2},
      {"gdpr.export", 1800s, 3, 2},     {"agent.turn", 3600s, 1, 16},
  };
  for (const Case& c : cases) {
    const JobPolicy policy = handlers.at(c.kind)->policy();
    EXPECT_EQ(policy.timeout, c.timeout) << c.kind;
    EXPECT_EQ(policy.max_attempts, c.attempts) << c.kind;
    EXPECT_EQ(policy.concurrency, c.concurrency) << c.kind;
    EXPECT_EQ(policy.retry_base, 2s) << c.kind;
    EXPECT_EQ(policy.retry_max, 300s) << c.kind;
  }

  for (std::string_view bad : {"File.purge", "file.high"}) {
    auto refused = register_job_handler(handlers, bad, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid job type " + std::string(bad));
  }
}

// Guards against domain code seeing a payload it cannot trust.
TEST_F(BuiltinHandlersTest, UndecodablePayloadFailsWithoutCallingTheDomain) {
  HandlerMap handlers;
  ASSERT_TRUE(register_builtin_handlers(handlers, {trash, exports, runner, conversation_queue, extraction}));
  for (const auto& [kind, handler] : handlers) {
    auto outcome = handler->run(context, js(R"("not a payload")"));
    ASSERT_FALSE(outcome) << kind;
    EXPECT_EQ(outcome.error().kind, JobError::Kind::kFailed);
    EXPECT_EQ(outcome.error().code, "invalid_payload");
    EXPECT_NE(outcome.error().message.find("expected struct"), std::string::npos) << outcome.error().message;
  }
  EXPECT_EQ(extraction->calls + conversation_queue->calls + exports->calls, 0);
  EXPECT_TRUE(trash->purged.empty());
  EXPECT_TRUE(runner->runs.empty());
}

TEST_F(BuiltinHandlersTest, SearchExtractRecordsTheEventAndRetriesFailures) {
  SearchExtractHandler handler(extraction);
  const auto payload = js(R"(["o","w","f","v"])");
  auto ok = handler.run(context, payload);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->has_value());
  ASSERT_EQ(extraction->recorded.size(), 1u);
  EXPECT_EQ(extraction->recorded[0].first, (SearchExtract{"o", "w", "f", "v"}));
  EXPECT_EQ(extraction->recorded[0].second, 42u);

  extraction->record_answer = fail(std::string("outbox busy"));
  EXPECT_EQ(handler.run(context, payload).error(), JobError::retry("outbox busy"));
  extraction->extract_answer = fail(std::string("unreadable pdf"));
  EXPECT_EQ(handler.run(context, payload).error(), JobError::retry("unreadable pdf"));
}

TEST_F(BuiltinHandlersTest, FilePurgeTotalsPagesAndStopsOnCancellation) {
  FilePurgeHandler handler(trash);
  auto empty = handler.run(context, js(R"({"organisation_id":"o","workspace_id":"w"})"));
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(**empty, js(R"({"files":0,"folders":0,"bytes":0})"));

  for (int i = 0; i < 501; ++i) trash->entries.push_back("e" + std::to_string(i));
  auto all = handler.run(context, js(R"({"organisation_id":"o","workspace_id":"w"})"));
  ASSERT_TRUE(all && *all);
  EXPECT_EQ(**all, js(R"({"files":501,"folders":1002,"bytes":50100})"));
  EXPECT_EQ(trash->purged.size(), 501u);

  trash->purged.clear();
  auto one = handler.run(context, js(R"(["o","w","e7"])"));
  EXPECT_EQ(trash->purged, std::vector<std::string>{"e7"});
  EXPECT_EQ(**one, js(R"({"files":1,"folders":2,"bytes":100})"));

  trash->purged.clear();
  trash->cancel_after_first = &stop;
  auto cancelled = handler.run(context, js(R"(["o","w"])"));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, JobError::Kind::kCancelled);
  EXPECT_EQ(trash->purged.size(), 1u) << "what was purged stays purged";

  trash->list_error = "listing failed";
  EXPECT_EQ(handler.run(context, js(R"(["o","w"])")).error(), JobError::retry("listing failed"));
}

TEST_F(BuiltinHandlersTest, AgentTurnRunsTheDecodedTurnAndClosesOnlyKnownRuns) {
  AgentTurnHandler handler(runner);
  ASSERT_TRUE(handler.run(context, js(R"(["o","u","c","m"])")));
  ASSERT_EQ(runner->runs.size(), 1u);
  EXPECT_EQ(runner->runs[0].model, "m");

  JobRecord job;
  job.status = JobStatus::kFailed;
  handler.on_finished(job);
  job.organisation_id = "o";
  handler.on_finished(job);
  EXPECT_TRUE(runner->closed.empty()) << "nothing to close without organisation and conversation";
  job.resource_id = "c";
  handler.on_finished(job);
  ASSERT_EQ(runner->closed.size(), 1u);
  EXPECT_EQ(runner->closed[0].status, JobStatus::kFailed);
}

TEST_F(BuiltinHandlersTest, QueueAdvanceAndExportPassOutcomesThrough) {
  QueueAdvanceHandler advance(conversation_queue);
  EXPECT_EQ(advance.run(context, js(R"(["o","c","r","failed"])")).error(), JobError::retry("store busy"));
  DataExportHandler export_handler(exports, std::nullopt);
  EXPECT_TRUE(export_handler.run(context, js(R"({"organisation_id":"o","export_id":"x"})")));
  EXPECT_EQ(exports->calls, 1);
}

}  // namespace
}  // namespace ruk::jobs
