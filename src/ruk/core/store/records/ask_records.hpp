// An agent's ask to people (an approval, a question or a result) and a person's mute of an
// agent's asks in a space. Value types. Fields beyond those the stores read are kept as the ask
// logic gives them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class AskStatus { kDraft, kOpen, kAnswered, kDeclined, kExpired, kCancelled };
RUK_STORE_ENUM_WORDS(AskStatus, std::string_view("draft"), std::string_view("open"), std::string_view("answered"),
                     std::string_view("declined"), std::string_view("expired"), std::string_view("cancelled"));

// The flow step an ask belongs to.
struct WorkflowAsk {
  std::vector<std::string> answerers;  // user ids
  std::string details;                 // the rest of the step as JSON text
  friend bool operator==(const WorkflowAsk&, const WorkflowAsk&) = default;
};

struct AskRecord {
  std::string organisation_id;
  std::string id;
  std::string workspace_id;
  std::string agent_id;
  AskStatus status = AskStatus::kOpen;
  Instant created_at;
  std::optional<std::string> user_id;
  ActorRef acting_for;
  std::optional<WorkflowAsk> workflow;
  std::string details;  // every other field as JSON text
  friend bool operator==(const AskRecord&, const AskRecord&) = default;
};

// Whom an ask is addressed to, in order and without repeats: its user, its flow step's answerers,
// and the user it acts for.
[[nodiscard]] inline std::vector<std::string> ask_recipients(const AskRecord& ask) {
  std::vector<std::string> out;
  auto add = [&](const std::string& id) {
    for (const auto& seen : out)
      if (seen == id) return;
    out.push_back(id);
  };
  if (ask.user_id) add(*ask.user_id);
  if (ask.workflow)
    for (const auto& id : ask.workflow->answerers) add(id);
  if (ask.acting_for.type == ActorType::kUser) add(ask.acting_for.id);
  return out;
}

struct AgentMuteRecord {
  std::string organisation_id;
  std::string user_id;
  std::string workspace_id;
  std::string agent_id;
  Instant muted_at;
  friend bool operator==(const AgentMuteRecord&, const AgentMuteRecord&) = default;
};

}  // namespace ruk::store
