// An agent's ask to people (a question, an approval or a posted result, flow steps' asks
// included) as one stored record, and whom it is addressed to. A value, stored whole as a JSON
// body by both stores.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activation_ask.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/ask_continuation.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/workflow_ask.hpp"

namespace ruk::store {

enum class AskKind { kQuestion, kApproval, kResult };
RUK_STORE_ENUM_WORDS(AskKind, std::string_view("question"), std::string_view("approval"),
                     std::string_view("result"));

// A draft waits for the person acted for (a flow's: the run's starter) to send it; an open ask for
// those asked; the last four are outcomes.
enum class AskStatus { kDraft, kOpen, kAnswered, kDeclined, kExpired, kCancelled };
RUK_STORE_ENUM_WORDS(AskStatus, std::string_view("draft"), std::string_view("open"), std::string_view("answered"),
                     std::string_view("declined"), std::string_view("expired"), std::string_view("cancelled"));

enum class AskDecision { kApproved, kRejected };
RUK_STORE_ENUM_WORDS(AskDecision, std::string_view("approved"), std::string_view("rejected"));

struct AskRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;
  AskKind kind = AskKind::kQuestion;
  AskStatus status = AskStatus::kOpen;
  std::string agent_id;  // the asking agent; "ruk" for the built-in assistant
  ActorRef acting_for;
  std::optional<std::string> user_id;  // the person asked, or the approver; none for a result
  std::optional<std::string> conversation_id;  // none while a draft waits to start its own
  std::optional<std::string> message_id;
  std::string source_conversation_id;  // the conversation of the turn that asked
  std::string run_id;
  std::string chain_id;
  std::string text;
  std::vector<std::string> options;  // none: the person answers in text
  std::optional<std::string> change_set_id;
  std::optional<std::string> channel_id;  // where a result is posted
  std::vector<std::string> file_ids;
  bool new_conversation = false;  // the ask starts a conversation of its own
  std::optional<AskContinuation> continuation;
  std::optional<std::string> answer;
  std::optional<AskDecision> decision;
  std::optional<ActorRef> resolved_by;
  Instant expires_at;
  Instant created_at;
  std::optional<Instant> resolved_at;
  std::optional<WorkflowAsk> workflow;
  std::optional<ActivationAsk> activation;
  friend bool operator==(const AskRecord&, const AskRecord&) = default;
};
RUK_DESCRIBE_RECORD(AskRecord, organisation_id, workspace_id, id, kind, status, agent_id, acting_for, user_id,
                    conversation_id, message_id, source_conversation_id, run_id, chain_id, text, options,
                    change_set_id, channel_id, file_ids, new_conversation, continuation, answer, decision,
                    resolved_by, expires_at, created_at, resolved_at, workflow, activation);
constexpr auto json_field_forms(const AskRecord*) {
  using T = AskRecord;
  using json::Presence;
  return std::tuple{json::field(&T::options, Presence::kDefault), json::field(&T::file_ids, Presence::kDefault),
                    json::field(&T::new_conversation, Presence::kDefault),
                    json::field(&T::workflow, Presence::kOmitNone),
                    json::field(&T::activation, Presence::kOmitNone)};
}

// Whom an ask is addressed to, in order and without repeats: its user, its flow step's answerers,
// and the user it acts for.
[[nodiscard]] std::vector<std::string> ask_recipients(const AskRecord& ask);

}  // namespace ruk::store
