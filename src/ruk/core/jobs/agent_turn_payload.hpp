// The payload of "agent.turn": the turn's parameters as stored by the conversation that queued
// it, with its reader and its writer (twelve keys in field order, absent texts as null).
// Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::jobs {

struct MessageContext {
  std::optional<std::string> organisation_id;
  std::optional<std::string> user_id;
  friend bool operator==(const MessageContext&, const MessageContext&) = default;
};

enum class PrincipalType : std::uint8_t { kUser, kServiceIdentity };

struct TriggerRef {
  std::string trigger_id;
  Instant fired_at;
  std::string run_id;
  std::string step_id;
  friend bool operator==(const TriggerRef&, const TriggerRef&) = default;
};

struct AgentTurnPayload {
  std::string organisation_id;
  std::string user_id;
  std::string conversation_id;
  std::string model;
  MessageContext context;
  PrincipalType principal_type = PrincipalType::kUser;
  std::optional<std::string> api_key_id;
  std::optional<TriggerRef> trigger;
  bool shared_sources_only = false;
  std::optional<std::string> agent_id;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> resume_ask_id;
  friend bool operator==(const AgentTurnPayload&, const AgentTurnPayload&) = default;
};

[[nodiscard]] Result<AgentTurnPayload, std::string> decode_agent_turn(const boost::json::value& payload);
[[nodiscard]] boost::json::value to_json(const AgentTurnPayload& payload);

}  // namespace ruk::jobs
