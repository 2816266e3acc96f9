// A notification in a person's inbox. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class NotificationKind {
  kMention, kMessage, kInvite, kAssignment, kAsk, kAskAnswered, kAskExpired, kAskDeclined,
  kApproval, kChannelRemoval, kRemoval, kWorkflowFailed, kWorkflowPaused, kWorkflowSucceeded
};
RUK_STORE_ENUM_WORDS(NotificationKind, std::string_view("mention"), std::string_view("message"),
                     std::string_view("invite"), std::string_view("assignment"), std::string_view("ask"),
                     std::string_view("ask_answered"), std::string_view("ask_expired"),
                     std::string_view("ask_declined"), std::string_view("approval"),
                     std::string_view("channel_removal"), std::string_view("removal"),
                     std::string_view("workflow_failed"), std::string_view("workflow_paused"),
                     std::string_view("workflow_succeeded"));

// The flow outcome some notifications carry.
struct WorkflowNotice {
  std::string workflow_id;
  std::string trigger_id;
  std::optional<std::string> run_id;
  std::optional<Instant> run_at;
  std::optional<std::string> failure_code;
  std::optional<std::string> paused_reason;
  std::uint32_t count = 0;
  friend bool operator==(const WorkflowNotice&, const WorkflowNotice&) = default;
};
RUK_DESCRIBE_RECORD(WorkflowNotice, workflow_id, trigger_id, run_id, run_at, failure_code, paused_reason, count);

struct NotificationRecord {
  std::string organisation_id;
  std::string user_id;
  std::string id;
  NotificationKind kind = NotificationKind::kMessage;
  std::string workspace_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> message_id;
  std::optional<std::int64_t> message_seq;
  std::optional<std::string> actor;    // a participant key
  std::optional<std::string> subject;  // a participant key
  std::optional<std::string> ask_id;
  bool reply = false;  // left out of the body when false
  Instant created_at;
  std::optional<Instant> deliver_at;
  Instant expires_at;
  std::optional<Instant> read_at;
  std::optional<Instant> emailed_at;
  std::optional<WorkflowNotice> workflow;
  friend bool operator==(const NotificationRecord&, const NotificationRecord&) = default;
};
RUK_DESCRIBE_RECORD(NotificationRecord, organisation_id, user_id, id, kind, workspace_id, conversation_id, channel_id,
                    message_id, message_seq, actor, subject, ask_id, reply, created_at, deliver_at, expires_at,
                    read_at, emailed_at, workflow);
constexpr auto json_field_forms(const NotificationRecord*) {
  return std::tuple{json::field(&NotificationRecord::reply, json::Presence::kOmitDefaultNoNull)};
}

}  // namespace ruk::store
