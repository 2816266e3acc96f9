// A domain event stored in the outbox with its change, and the sealed e-mail it may carry.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

struct PendingEmail {
  std::string id;
  std::string sealed;  // sealed by the caller; opaque to the store
  friend bool operator==(const PendingEmail&, const PendingEmail&) = default;
};
RUK_DESCRIBE_RECORD(PendingEmail, id, sealed);

struct OutboxEvent {
  std::string id;  // UUID v7
  std::int32_t shard = 0;  // 0..15
  std::string subject;
  std::string organisation_id;
  std::string payload;  // the encoded EventEnvelope, as bytes
  Instant created_at;
  std::optional<PendingEmail> email;
  friend bool operator==(const OutboxEvent&, const OutboxEvent&) = default;
};
RUK_DESCRIBE_RECORD(OutboxEvent, id, shard, subject, organisation_id, payload, created_at, email);
constexpr auto json_field_forms(const OutboxEvent*) {
  return std::tuple{json::field(&OutboxEvent::payload, json::Shape::kBytes)};
}

// One page of unpublished events and the id to continue after.
struct OutboxPage {
  std::vector<OutboxEvent> events;
  std::optional<std::string> next_after;
};

}  // namespace ruk::store
