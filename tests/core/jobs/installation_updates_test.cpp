#include "ruk/core/jobs/installation_updates.hpp"

#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

// The shape of a stored chat installation as far as the rules read it.
enum class RunState { kQueued, kRunning, kFinished, kFailed };
struct InstallRun {
  RunState state = RunState::kQueued;
  Instant queued_at;
};
struct Installation {
  std::optional<InstallRun> latest_install_run;
  std::optional<std::string> sealed_token;
  std::optional<std::string> token_companion;
  std::vector<std::string> scopes;
};

TEST(WithdrawQueuedInstallRun, RemovesOnlyTheCallersStillQueuedRun) {
  const Instant stamp = Instant::from_unix_nanos(1'700'000'000'123'000'000);
  struct Case {
    std::string name;
    std::optional<InstallRun> run;
    std::optional<Instant> stamp;
    bool withdrawn;
  };
  const Case cases[] = {
      {"own queued run", InstallRun{RunState::kQueued, stamp}, stamp, true},
      {"already begun", InstallRun{RunState::kRunning, stamp}, stamp, false},
      {"finished", InstallRun{RunState::kFinished, stamp}, stamp, false},
      {"failed", InstallRun{RunState::kFailed, stamp}, stamp, false},
      {"newer queued run", InstallRun{RunState::kQueued, stamp.plus(std::chrono::seconds{5})}, stamp, false},
      {"differs by a nanosecond", InstallRun{RunState::kQueued, stamp.plus(std::chrono::nanoseconds{1})}, stamp, false},
      {"no stamp", InstallRun{RunState::kQueued, stamp}, std::nullopt, false},
      {"no run", std::nullopt, stamp, false},
  };
  for (const Case& c : cases) {
    Installation installation;
    installation.latest_install_run = c.run;
    installation.scopes = {"a"};
    EXPECT_EQ(withdraw_queued_install_run(c.stamp, installation), c.withdrawn) << c.name;
    EXPECT_EQ(installation.latest_install_run.has_value(), c.run.has_value() && !c.withdrawn) << c.name;
    EXPECT_EQ(installation.scopes, std::vector<std::string>{"a"}) << c.name;
  }
}

TEST(StoreInstallationCredentials, TokenCompanionAndScopes) {
  const auto stored = [] {
    Installation i;
    i.sealed_token = "old-token";
    i.token_companion = "old-companion";
    i.scopes = {"x", "y"};
    return i;
  };
  Installation no_token = stored();
  EXPECT_TRUE(store_installation_credentials({std::nullopt, "new-companion"}, {"z"}, no_token));
  EXPECT_EQ(no_token.sealed_token, "old-token");
  EXPECT_EQ(no_token.token_companion, "old-companion");
  EXPECT_EQ(no_token.scopes, std::vector<std::string>{"z"});

  Installation token_only = stored();
  EXPECT_TRUE(store_installation_credentials({"new-token", std::nullopt}, {}, token_only));
  EXPECT_EQ(token_only.sealed_token, "new-token");
  EXPECT_EQ(token_only.token_companion, "old-companion");
  EXPECT_TRUE(token_only.scopes.empty());

  Installation same = stored();
  EXPECT_TRUE(store_installation_credentials({"old-token", "old-companion"}, {"x", "y"}, same))
      << "re-authorising with the stored values still counts as a change";
}

}  // namespace
}  // namespace ruk::jobs
