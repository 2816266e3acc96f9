// Code-execution availability: the order of the checks, the freshness window at its edge, reports
// that cannot be read, and which reasons a client is shown.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/sandbox/code_execution.hpp"

namespace ruk::sandbox {
namespace {

const Instant kNow = Instant::from_unix_seconds(1'800'000'000);

std::string report_at(Instant at, std::string_view rest = R"("available":true)") {
  return "{" + std::string(rest) + R"(,"checked_at":")" + format_rfc3339(at) + "\"}";
}

struct Fixture {
  std::shared_ptr<jobs::MemoryJobTransport> transport = std::make_shared<jobs::MemoryJobTransport>();
  jobs::JobQueue queue{nullptr, transport};
  CodeExecutionSettings settings{.enabled = true, .report_window = std::chrono::seconds{1800}};

  void report(const std::optional<std::string>& text) {
    if (text) {
      ASSERT_TRUE(transport->store_value(kCapabilityKey, *text));
    }
  }
  void worker() { ASSERT_TRUE(transport->advertise_kind("code.run")); }
};

// Each case guards one step of the check order or one unreadable report counted as present.
TEST(CodeExecution, ChecksRunInOrderAndTheFirstThatAppliesAnswers) {
  const auto window = std::chrono::seconds{1800};
  struct Case {
    const char* name;
    bool enabled;
    bool has_queue;
    std::optional<std::string> report;
    bool worker;
    bool available;
    bool off;
    std::optional<std::string> reason;
    std::optional<UnavailableReason> code;
  };
  const Case cases[] = {
      {"switch off wins over a missing queue", false, false, std::nullopt, false, false, true,
       "code execution isn't enabled on this installation", std::nullopt},
      {"no queue", true, false, std::nullopt, false, false, true, "the job queue isn't configured", std::nullopt},
      {"no report", true, true, std::nullopt, true, false, false, "the sandbox service hasn't reported yet",
       UnavailableReason::kNotReporting},
      {"not JSON", true, true, "{nope", true, false, false, "the sandbox service hasn't reported yet",
       UnavailableReason::kNotReporting},
      {"no checked_at", true, true, R"({"available":true})", true, false, false,
       "the sandbox service hasn't reported yet", UnavailableReason::kNotReporting},
      {"unknown reason code", true, true, report_at(kNow, R"("available":false,"reason_code":"gone")"), true, false,
       false, "the sandbox service hasn't reported yet", UnavailableReason::kNotReporting},
      {"duplicate key", true, true, report_at(kNow, R"("available":true,"available":false)"), true, false, false,
       "the sandbox service hasn't reported yet", UnavailableReason::kNotReporting},
      {"fresh at the window's edge", true, true, report_at(kNow.minus(window)), true, true, false, std::nullopt,
       std::nullopt},
      {"stale a nanosecond later", true, true, report_at(kNow.minus(window).minus(std::chrono::nanoseconds{1})), true,
       false, false, "the sandbox service stopped reporting", UnavailableReason::kNotReporting},
      {"the report's own refusal", true, true,
       report_at(kNow, R"("available":false,"reason":"node 10.0.0.7 swaps","reason_code":"swap")"), false, false,
       false, "node 10.0.0.7 swaps", UnavailableReason::kSwap},
      {"available without a worker", true, true, report_at(kNow), false, false, false, "no sandbox worker is running",
       UnavailableReason::kNoWorker},
      {"available with a worker", true, true, report_at(kNow, R"("available":true,"unknown":1)"), true, true, false,
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.settings.enabled = c.enabled;
    f.report(c.report);
    if (c.worker) f.worker();
    const Capability status = check_sandbox_service_ready(c.has_queue ? &f.queue : nullptr, f.settings, kNow);
    EXPECT_EQ(status.available, c.available);
    EXPECT_EQ(status.off, c.off);
    EXPECT_EQ(status.reason, c.reason);
    EXPECT_EQ(status.reason_code, c.code);
  }
}

// The service's own words may name cluster addresses: the client gets the code's sentence, or
// "unavailable" without a code; this module's own reasons are shown as they are.
TEST(CodeExecution, RefusalsShowSafeReasons) {
  struct Case {
    const char* name;
    std::optional<std::string> report;
    std::string shown;
  };
  const Case cases[] = {
      {"coded", report_at(kNow, R"("available":false,"reason":"10.0.0.7 swaps","reason_code":{"swap":null})"),
       "the sandbox's isolation check fails: the sandbox nodes use swap"},
      {"uncoded", report_at(kNow, R"("available":false,"reason":"10.0.0.7 is down")"), "unavailable"},
      {"no reason at all", report_at(kNow, R"("available":false,"reason":null)"), "unavailable"},
      {"own reason", std::nullopt, "the sandbox service hasn't reported yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.report(c.report);
    auto refused = require_code_execution(&f.queue, f.settings, kNow);
    ASSERT_FALSE(refused);
    const auto* r = refused.error().as<Refusal>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->code, "sandbox_unavailable");
    EXPECT_EQ(r->message, "code execution is unavailable on this installation");
    EXPECT_EQ(r->details->at("reason").as_string(), c.shown);
  }
  Fixture f;
  f.report(report_at(kNow));
  f.worker();
  EXPECT_TRUE(require_code_execution(&f.queue, f.settings, kNow));
}

// A window too large for a signed duration counts as zero, so it never wraps into "fresh forever"
// by accident nor fails.
TEST(CodeExecution, AnUnrepresentableWindowCountsAsZero) {
  Fixture f;
  f.settings.report_window = std::chrono::seconds::max();
  f.worker();
  f.report(report_at(kNow.minus(std::chrono::seconds{1})));
  EXPECT_EQ(check_sandbox_service_ready(&f.queue, f.settings, kNow).reason, "the sandbox service stopped reporting");
  f.report(report_at(kNow));
  EXPECT_TRUE(check_sandbox_service_ready(&f.queue, f.settings, kNow).available);
}

// Sizes whose pool is down are left out, also from a stale report; limits come from the settings.
TEST(CodeExecution, OfferedSizesLeaveOutUnavailablePools) {
  const std::vector<SandboxSize> sizes = {{"s", "small", {}}, {"m", "big", {}}, {"l", "big", {}}};
  Fixture f;
  EXPECT_EQ(resolve_sandbox_limits(&f.queue, sizes, f.settings).size_names, (std::vector<std::string>{"s", "m", "l"}));
  f.report(report_at(kNow.minus(std::chrono::hours{24}), R"("available":true,"unavailable_pools":["big"])"));
  EXPECT_EQ(resolve_sandbox_limits(&f.queue, sizes, f.settings),
            (SandboxLimits{{"s"}, 50, 20, 20}));
  f.report(report_at(kNow, R"("available":true,"unavailable_pools":["big","small"])"));
  EXPECT_TRUE(list_offered_sizes(&f.queue, sizes).empty());

  f.report(report_at(kNow, R"("available":true,"unavailable_pools":["small"])"));
  EXPECT_EQ(resolve_run_size(&f.queue, sizes, "m")->name, "m");
  auto refused = resolve_run_size(&f.queue, sizes, "s");
  ASSERT_FALSE(refused);
  const auto* r = refused.error().as<Refusal>();
  EXPECT_EQ(r->code, "sandbox_tier_unavailable");
  EXPECT_EQ(r->message, "this installation doesn't offer the s run size; it offers m, l");
  EXPECT_EQ(boost::json::serialize(*r->details), R"({"tier":"s","enabled_tiers":["m","l"]})");
}

}  // namespace
}  // namespace ruk::sandbox
