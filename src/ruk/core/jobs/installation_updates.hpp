// The update rules the chat integrations pass to the chat store's conditional installation update:
// withdrawing a Teams install run whose job could not be stored, and storing the credentials of a
// re-authorised installation. Pure functions over a working copy of the installation, run by the
// store under its lock; they read no clock and cannot fail.
//
// They work on any installation record with these members: `latest_install_run` (an optional run
// whose `state` enumeration has `kQueued` and whose `queued_at` is an Instant), `sealed_token` and
// `token_companion` (optional texts) and `scopes` (a vector of texts).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::jobs {

// Takes the latest install run away only while it is still the queued run the caller created:
// same `queued_at` to the nanosecond (an absent stamp never matches). Answers whether it did.
template <class Installation>
[[nodiscard]] bool withdraw_queued_install_run(const std::optional<Instant>& stamp, Installation& installation) {
  auto& run = installation.latest_install_run;
  if (!run) return false;
  if (run->state != decltype(run->state)::kQueued) return false;
  if (!stamp || run->queued_at != *stamp) return false;
  run.reset();
  return true;
}

struct InstallationCredentials {
  std::optional<std::string> sealed_token;     // absent when the platform's answer carried none
  std::optional<std::string> token_companion;  // absent when the answer carried none
};

// A new token replaces the stored one (and its companion, when one came with it); no token keeps
// both as stored. The scope list is always replaced. Always answers true, so the installation's
// time of the last change moves on every re-authorisation.
template <class Installation>
[[nodiscard]] bool store_installation_credentials(const InstallationCredentials& credentials,
                                                  const std::vector<std::string>& scopes, Installation& installation) {
  if (credentials.sealed_token) {
    installation.sealed_token = *credentials.sealed_token;
    if (credentials.token_companion) installation.token_companion = *credentials.token_companion;
  }
  installation.scopes = scopes;
  return true;
}

}  // namespace ruk::jobs
