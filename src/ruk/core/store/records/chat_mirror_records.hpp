// The bookkeeping of a two-way mirror between a space channel and a chat-platform channel:
// mirrored platform messages, a conversation's platform thread, the platform channel's roster and
// the placeholders standing for platform users who are not people of the organisation. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/platform.hpp"

namespace ruk::store {

// Where a mirrored message was first written.
enum class MirrorOrigin { kRuk, kPlatform };
RUK_STORE_ENUM_WORDS(MirrorOrigin, std::string_view("ruk"), std::string_view("platform"));

struct MirrorMessageRecord {
  std::string platform_message_key;  // unique across the database
  std::string organisation_id;
  std::string conversation_id;
  std::string message_id;
  MirrorOrigin origin = MirrorOrigin::kRuk;
  Platform platform = Platform::kSlack;
  std::string channel;
  std::string platform_message_id;
  std::optional<std::string> thread;
  Instant platform_at;  // of the latest version seen
  bool deleted = false;
  Instant created_at;
  friend bool operator==(const MirrorMessageRecord&, const MirrorMessageRecord&) = default;
};
RUK_DESCRIBE_RECORD(MirrorMessageRecord, platform_message_key, organisation_id, conversation_id, message_id, origin,
                    platform, channel, platform_message_id, thread, platform_at, deleted, created_at);
constexpr auto json_field_forms(const MirrorMessageRecord*) {
  return std::tuple{json::field(&MirrorMessageRecord::deleted, json::Presence::kDefault)};
}

struct MirrorThreadRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string workspace_id;
  std::string binding_id;
  std::string installation_id;
  Platform platform = Platform::kSlack;
  std::string platform_workspace_id;
  std::string channel;
  std::string thread_root;
  std::string thread_key;  // unique across the database
  std::optional<std::string> teams_service_url;
  Instant created_at;
  friend bool operator==(const MirrorThreadRecord&, const MirrorThreadRecord&) = default;
};
RUK_DESCRIBE_RECORD(MirrorThreadRecord, organisation_id, conversation_id, workspace_id, binding_id, installation_id,
                    platform, platform_workspace_id, channel, thread_root, thread_key, teams_service_url, created_at);

struct PlatformMemberRecord {
  std::string organisation_id;
  std::string binding_id;
  std::string platform_user_id;
  std::optional<std::string> user_id;  // the linked person, when there is one
  Instant updated_at;
  std::optional<Instant> added_at;
  std::optional<Instant> removed_at;
  std::optional<Instant> confirmed_at;
  bool listed = false;
  friend bool operator==(const PlatformMemberRecord&, const PlatformMemberRecord&) = default;
};
RUK_DESCRIBE_RECORD(PlatformMemberRecord, organisation_id, binding_id, platform_user_id, user_id, updated_at,
                    added_at, removed_at, confirmed_at, listed);
constexpr auto json_field_forms(const PlatformMemberRecord*) {
  return std::tuple{json::field(&PlatformMemberRecord::listed, json::Presence::kDefault)};
}

struct PlaceholderRecord {
  std::string id;
  std::string organisation_id;
  Platform platform = Platform::kSlack;
  std::string platform_workspace_id;
  std::string platform_user_id;
  std::string display_name;
  Instant created_at;
  friend bool operator==(const PlaceholderRecord&, const PlaceholderRecord&) = default;
};
RUK_DESCRIBE_RECORD(PlaceholderRecord, id, organisation_id, platform, platform_workspace_id, platform_user_id,
                    display_name, created_at);

// A message of a conversation.
struct MessageRef {
  std::string conversation_id;
  std::string message_id;
  friend bool operator==(const MessageRef&, const MessageRef&) = default;
};

// The erasure under way for a placeholder: its messages are rewritten under the pseudonym and
// `erased` counts them.
struct PlaceholderErasure {
  std::string pseudonym;
  std::uint32_t erased = 0;
  friend bool operator==(const PlaceholderErasure&, const PlaceholderErasure&) = default;
};

// A message indexed under a placeholder, as a conversation lists them.
struct PlaceholderMessage {
  std::string placeholder_id;
  std::string message_id;
  friend bool operator==(const PlaceholderMessage&, const PlaceholderMessage&) = default;
};

// The answer of an update of a mirrored message.
enum class MirrorUpdateOutcome { kApplied, kStale, kAlreadyDeleted, kMissing };

}  // namespace ruk::store
