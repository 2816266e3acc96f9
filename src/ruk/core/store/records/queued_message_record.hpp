// A message waiting in a conversation's queue for the agent, and why a queue is paused.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/chat_attachment.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/member_type.hpp"
#include "ruk/core/store/records/platform.hpp"

namespace ruk::store {

enum class QueueSource { kWeb, kApi, kSlack, kTeams };
RUK_STORE_ENUM_WORDS(QueueSource, std::string_view("web"), std::string_view("api"), std::string_view("slack"),
                     std::string_view("teams"));

// Why a queue stopped starting messages on its own; stored as a JSON string ("\"failed\"").
enum class QueuePauseReason { kFailed, kCancelled, kStopped };
RUK_STORE_ENUM_WORDS(QueuePauseReason, std::string_view("failed"), std::string_view("cancelled"),
                     std::string_view("stopped"));

// What the sender was looking at; absent members are left out of the body.
struct MessageContext {
  std::optional<std::string> organisation_id;
  std::optional<std::string> user_id;
  friend bool operator==(const MessageContext&, const MessageContext&) = default;
};
RUK_DESCRIBE_RECORD(MessageContext, organisation_id, user_id);
constexpr auto json_field_forms(const MessageContext*) {
  return std::tuple{json::field(&MessageContext::organisation_id, json::Presence::kOmitNone),
                    json::field(&MessageContext::user_id, json::Presence::kOmitNone)};
}

// The chat-platform channel, or thread in it, that an answer is relayed to.
struct ChatTarget {
  Platform platform = Platform::kSlack;
  std::string installation_id;
  std::string platform_workspace_id;
  std::string channel_id;
  std::optional<std::string> thread_root;
  std::optional<std::string> teams_service_url;
  friend bool operator==(const ChatTarget&, const ChatTarget&) = default;
};
RUK_DESCRIBE_RECORD(ChatTarget, platform, installation_id, platform_workspace_id, channel_id, thread_root,
                    teams_service_url);

struct QueuedMessageRecord {
  std::string id;
  std::string organisation_id;
  std::string conversation_id;
  std::string author_id;
  MemberType principal_type = MemberType::kUser;
  std::optional<std::string> api_key_id;
  std::string text;
  std::vector<ChatAttachment> attachments;
  std::optional<std::string> model;
  std::optional<std::string> agent_id;
  MessageContext context;
  std::optional<std::string> client_message_id;
  QueueSource source = QueueSource::kWeb;
  std::optional<ChatTarget> relay;
  bool shared_sources_only = false;
  std::vector<std::string> mentions;
  std::optional<std::string> quote;              // left out when absent
  std::vector<std::string> turn_agents;
  std::optional<Locale> interface_locale;        // left out when absent
  std::optional<std::string> follow_up_of;
  std::optional<std::string> resume_ask_id;
  std::int64_t position = 0;
  std::int64_t version = 0;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const QueuedMessageRecord&, const QueuedMessageRecord&) = default;
};
// The principal type is also read in the form that names the variant as the one key of an object
// with a null value ({"user": null}).
void read_principal_type(json::FieldReader& reader, std::string_view key, MemberType& out);
RUK_DESCRIBE_RECORD(QueuedMessageRecord, id, organisation_id, conversation_id, author_id, principal_type, api_key_id,
                    text, attachments, model, agent_id, context, client_message_id, source, relay,
                    shared_sources_only, mentions, quote, turn_agents, interface_locale, follow_up_of, resume_ask_id,
                    position, version, created_at, updated_at);
constexpr auto json_field_forms(const QueuedMessageRecord*) {
  using R = QueuedMessageRecord;
  using json::Presence;
  return std::tuple{json::custom_field(&R::principal_type, read_principal_type, nullptr, Presence::kDefault),
                    json::field(&R::attachments, Presence::kDefault),
                    json::field(&R::context, Presence::kDefault),
                    json::field(&R::shared_sources_only, Presence::kDefault),
                    json::field(&R::mentions, Presence::kDefault),
                    json::field(&R::quote, Presence::kOmitNone),
                    json::field(&R::turn_agents, Presence::kDefault),
                    json::field(&R::interface_locale, Presence::kOmitNone)};
}

}  // namespace ruk::store
