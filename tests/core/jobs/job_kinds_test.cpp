#include "ruk/core/jobs/job_kinds.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

TEST(JobKinds, NameRule) {
  const std::string sixty_four = std::string(31, 'a') + "." + std::string(32, 'b');
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {sixty_four, true},
      {sixty_four + "c", false},
      {".agent", false},
      {"agent.", false},
      {"agent..turn", false},
      {"a.b.c", true},
      {"single", true},
      {"Agent.turn", false},
      {"agent-turn", false},
      {"agent turn", false},
      {"agent.türn", false},
      {"v2_x.9_y", true},
      {"high", false},
      {"high.x", false},
      {"x.high.y", false},
      {"x.high", false},
      {"highs.higher", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_job_kind(c.name), c.valid) << '"' << c.name << '"';
}

TEST(JobKinds, LimitsTable) {
  using std::chrono::seconds;
  struct Case {
    std::string_view kind;
    std::optional<JobKindLimits> limits;
  };
  const Case cases[] = {
      {"code.run", JobKindLimits{seconds{2700}, 3}},
      {"code.run.reached", JobKindLimits{seconds{2700}, 3}},
      {"code.run.other", std::nullopt},
      {"Code.run", std::nullopt},
      {"agent.turn", JobKindLimits{seconds{3600}, 1}},
      {"agent.workspace_turn", JobKindLimits{seconds{3600}, 1}},
      {"search.extract", JobKindLimits{seconds{120}, 3}},
      {"workspace.purge", JobKindLimits{seconds{3600}, 5}},
      {"asks.expire", JobKindLimits{seconds{120}, 8}},
      {"workflow.start", JobKindLimits{seconds{300}, 8}},
      {"workflow.start.v3", JobKindLimits{seconds{300}, 8}},
      {"workflow.step.record.v3", JobKindLimits{seconds{300}, 8}},
      {"workflow.step.code.v1", JobKindLimits{seconds{300}, 8}},
      {"workflow.step.code.v4", std::nullopt},
      {"unknown.kind", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(job_kind_limits(c.kind), c.limits) << c.kind;
}

}  // namespace
}  // namespace ruk::jobs
