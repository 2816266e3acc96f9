// The events that sign-in work records, built as outbox records ready to be stored with their
// change. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/events/payload.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::identity {

// An envelope for the payload (actor, organisation, no space) encoded into an outbox record.
[[nodiscard]] store::OutboxEvent outbox_event(std::optional<std::string_view> actor, std::string_view organisation_id,
                                              events::Payload payload, Instant at);

[[nodiscard]] store::OutboxEvent user_updated_event(std::string_view organisation_id, std::string_view user_id,
                                                    const std::vector<std::string>& changed_fields, std::string_view role,
                                                    std::string_view status, Instant at);
[[nodiscard]] store::OutboxEvent user_logged_in_event(std::string_view organisation_id, std::string_view user_id,
                                                      std::string_view method, Instant at);
[[nodiscard]] store::OutboxEvent login_refused_event(std::string_view organisation_id, std::string_view user_id,
                                                     std::string_view reason, Instant at);
// No actor: the person is not signed in yet. `user_id` is empty for an address nobody has.
[[nodiscard]] store::OutboxEvent magic_link_requested_event(std::string_view organisation_id, std::string_view user_id,
                                                            Instant at);
[[nodiscard]] store::OutboxEvent magic_link_used_event(std::string_view organisation_id, std::string_view user_id,
                                                       Instant at);
[[nodiscard]] store::OutboxEvent organisation_updated_event(std::string_view organisation_id,
                                                            const std::vector<std::string>& changed_fields, Instant at);

}  // namespace ruk::identity
