#include "ruk/core/relay/conversation_audience.hpp"

#include <algorithm>

namespace ruk::relay {
namespace {

bool is_active(const AudienceParticipant& p) { return p.state.empty() || p.state == "active"; }

std::string participant_key(const AudienceParticipant& p) {
  std::string key(p.kind == "agent" ? "agent:" : "user:");
  key.append(p.id);
  return key;
}

}  // namespace

ConversationAudience conversation_audience(const ParticipantView& view) {
  if (view.container_kind == 1) return ConversationAudience::kWorkspace;
  if (view.container_kind != 0) return ConversationAudience::kChannel;
  const auto active = std::count_if(view.participants.begin(), view.participants.end(), is_active);
  return active > 2 ? ConversationAudience::kGroup : ConversationAudience::kDirect;
}

std::optional<std::string> direct_counterpart(ConversationAudience audience,
                                              std::span<const AudienceParticipant> participants,
                                              std::string_view viewer_user_id) {
  if (audience != ConversationAudience::kDirect) return std::nullopt;
  std::string viewer_key("user:");
  viewer_key.append(viewer_user_id);
  for (const AudienceParticipant& p : participants) {
    if (!is_active(p)) continue;
    std::string key = participant_key(p);
    if (key != viewer_key) return key;
  }
  return std::nullopt;
}

}  // namespace ruk::relay
