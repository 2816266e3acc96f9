// The services of organisations, spaces and members as the Local organisation wires them (its
// stores, job queue, live bus, blob store and local identity provider), and the sweeper's work on
// deleted spaces carried out by that domain. Built once at opening; safe from any thread.
#pragma once

#include <memory>

#include "ruk/api/http/app_state.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/local/neighbours.hpp"

namespace ruk::local {

[[nodiscard]] domain::SpaceServices local_space_services(const api::AppState& state, std::shared_ptr<const Clock> clock);

// The deletion work the sweeper calls: the deletion events, the cascade (acting as the user who
// deleted the space) and the purge. Errors are reported by their log text.
[[nodiscard]] std::shared_ptr<SpaceDeletion> domain_space_deletion(domain::SpaceServices services);

}  // namespace ruk::local
