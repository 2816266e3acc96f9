// Who a conversation is for (direct, group, space or channel) and, in a direct conversation, the
// participant on the other side of the viewer. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruk::relay {

// The fields of a participant entry these functions read.
struct AudienceParticipant {
  std::string_view id;
  std::string_view kind;   // "user" or "agent"
  std::string_view state;  // "active", "left", "removed", "revoked"; empty when stored without one
};

struct ParticipantView {
  std::uint8_t container_kind = 0;  // 0 none, 1 "workspace", 2 "channel"
  std::span<const AudienceParticipant> participants;
};

enum class ConversationAudience : std::uint8_t { kDirect = 0, kGroup = 1, kWorkspace = 2, kChannel = 3 };

[[nodiscard]] ConversationAudience conversation_audience(const ParticipantView& view);

// "user:<id>" or "agent:<id>" of the first active participant other than the viewer, only in a
// direct conversation.
[[nodiscard]] std::optional<std::string> direct_counterpart(ConversationAudience audience,
                                                            std::span<const AudienceParticipant> participants,
                                                            std::string_view viewer_user_id);

}  // namespace ruk::relay
