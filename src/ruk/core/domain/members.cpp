#include "ruk/core/domain/members.hpp"

#include <array>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/images.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_identity.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::domain {

namespace {

constexpr std::size_t kReasonMax = 500;
constexpr std::int64_t kSecondsPerDay = 86'400;

constexpr std::array<std::string_view, 8> kActorTypes{"unspecified",    "user",    "agent",          "api_key",
                                                      "system",         "platform_admin", "service_identity", "app"};

std::optional<std::string> non_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> member_avatar_url(const store::UserRecord& user, const SpaceSettings& settings) {
  if (user.avatar) return asset_url(settings, AssetKind::kAvatars, user.organisation_id, *user.avatar);
  return user.avatar_url;
}

MemberView member_view(const store::WorkspaceMemberRecord& member, const std::optional<store::UserRecord>& user,
                       const SpaceSettings& settings) {
  MemberView view;
  view.user_id = member.user_id;
  view.workspace_role = member.workspace_role;
  view.joined_via = member.joined_via;
  view.member_type = member.member_type;
  view.added_by = member.added_by;
  view.joined_at = member.joined_at;
  if (user) {
    view.display_name = user->display_name;
    view.email = user->email;
    view.user_status = user->status;
    view.avatar_url = member_avatar_url(*user, settings);
  }
  return view;
}

SpaceResult<MemberView> load_member_view(const SpaceServices& services, const store::WorkspaceMemberRecord& member) {
  if (member.member_type == store::MemberType::kUser) {
    auto user = RUK_TRY(from_store(services.stores.user_store->get_user(member.organisation_id, member.user_id)));
    return member_view(member, user, services.settings);
  }
  auto identity = RUK_TRY(from_store(
      services.stores.service_identity_store->get_service_identity(member.organisation_id, member.user_id)));
  MemberView view = member_view(member, std::nullopt, services.settings);
  if (!identity || identity->status == store::ServiceIdentityStatus::kDeleted) return view;
  view.display_name = RUK_TRY(service_identity_display_name(services, *identity));
  if (identity->status == store::ServiceIdentityStatus::kActive) view.user_status = store::UserStatus::kActive;
  return view;
}

SpaceResult<void> check_member_limit(const SpaceServices& services, const std::string& organisation_id,
                                     const std::string& workspace_id, std::uint32_t adding) {
  const std::uint64_t count =
      RUK_TRY(from_store(services.stores.workspace_store->count_members(organisation_id, workspace_id)));
  if (count + adding > kMembersPerSpace) {
    return fail(SpaceError::refused(409, "member_limit_reached",
                                    "a space can have at most " + std::to_string(kMembersPerSpace) + " members"));
  }
  return {};
}

SpaceResult<void> refuse_managed_identity(const SpaceServices& services, const store::WorkspaceMemberRecord& member) {
  if (member.member_type == store::MemberType::kUser) return {};
  auto identity = RUK_TRY(from_store(
      services.stores.service_identity_store->get_service_identity(member.organisation_id, member.user_id)));
  if (identity && identity->status != store::ServiceIdentityStatus::kDeleted && is_space_identity(*identity)) {
    return fail(SpaceError::refused(409, "managed_identity",
                                    "this identity is managed by its space's flows; only its status and "
                                    "description can be changed"));
  }
  return {};
}

SpaceResult<MemberCandidate> classify_member_candidate(const SpaceServices& services,
                                                       const std::string& organisation_id,
                                                       const std::string& workspace_id, const std::string& user_id,
                                                       const std::optional<std::string>& own_user_id) {
  auto user = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
  auto member = RUK_TRY(from_store(services.stores.workspace_store->get_member(organisation_id, workspace_id, user_id)));
  if (!user) return MemberCandidate(CandidateRefusal::kUnknownUser);
  if (user->status == store::UserStatus::kDeactivated) return MemberCandidate(CandidateRefusal::kDeactivatedUser);
  if (member) return MemberCandidate(AlreadyMember{member_view(*member, user, services.settings)});
  if (own_user_id && *own_user_id == user_id) return MemberCandidate(CandidateRefusal::kCallerThemself);
  return MemberCandidate(std::move(*user));
}

std::optional<store::AuditRecord> audit_entry_from_event(const std::string& subject, const std::string& encoded,
                                                         store::RetentionSpan retention, Instant now) {
  auto envelope = events::decode_event_envelope(std::string_view(encoded));
  if (!envelope || !envelope->payload) return std::nullopt;
  const auto* joined = envelope->payload->get<events::PayloadKind::workspace_member_self_joined>();
  if (!joined) return std::nullopt;

  store::AuditRecord entry;
  entry.event_id = envelope->id;
  entry.organisation_id = envelope->organisation_id;
  entry.occurred_at = now;
  if (envelope->occurred_at && envelope->occurred_at->nanos >= 0 && envelope->occurred_at->nanos < 1'000'000'000 &&
      envelope->occurred_at->seconds > INT64_MIN / 1'000'000'000 &&
      envelope->occurred_at->seconds < INT64_MAX / 1'000'000'000) {
    entry.occurred_at = Instant::from_unix_nanos(envelope->occurred_at->seconds * 1'000'000'000 +
                                                 envelope->occurred_at->nanos);
  }
  entry.subject = subject;
  const auto type = envelope->actor_type;
  entry.actor_type = std::string(type >= 0 && static_cast<std::size_t>(type) < kActorTypes.size()
                                     ? kActorTypes[static_cast<std::size_t>(type)]
                                     : kActorTypes[0]);
  entry.actor_user_id = non_empty(envelope->actor_user_id);
  entry.workspace_id = non_empty(envelope->workspace_id);
  entry.conversation_id = non_empty(envelope->conversation_id);
  entry.target_type = "user";
  entry.target_id = joined->user_id();
  entry.envelope = encoded;
  entry.retention = retention;
  entry.api_key_id = non_empty(envelope->api_key_id);
  return entry;
}

SpaceResult<MemberView> self_join_space(const SpaceServices& services, const Caller& caller,
                                        const std::string& organisation_id, const std::string& workspace_id,
                                        std::optional<store::WorkspaceRole> role,
                                        const std::optional<std::string>& reason) {
  RUK_CHECK(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kAdminJoin));
  std::string kept_reason;
  if (reason && !trim_unicode_whitespace(*reason).empty()) {
    kept_reason = RUK_TRY(validate_text_field("reason", *reason, kReasonMax));
  }
  RUK_CHECK(check_member_limit(services, organisation_id, workspace_id, 1));

  const Instant now = services.now();
  store::WorkspaceMemberRecord member;
  member.organisation_id = organisation_id;
  member.workspace_id = workspace_id;
  member.user_id = caller.user_id();
  member.added_by = caller.user_id();
  member.workspace_role = role.value_or(store::WorkspaceRole::kViewer);
  member.joined_via = store::JoinedVia::kSelfJoin;
  member.member_type = store::MemberType::kUser;
  member.joined_at = now;
  member.updated_at = now;

  events::v1::WorkspaceMemberSelfJoined message;
  message.set_user_id(member.user_id);
  message.set_workspace_role(std::string(store::to_text(member.workspace_role)));
  message.set_reason(kept_reason);
  const auto event = events::build_event_envelope(
      caller.user_id(), organisation_id, workspace_id,
      events::Payload::of<events::PayloadKind::workspace_member_self_joined>(std::move(message)));
  const std::int64_t days = std::max<std::int64_t>(services.settings.audit_retention_days, 1);
  const store::RetentionSpan retention{static_cast<std::uint64_t>(days) * kSecondsPerDay, 0};
  std::vector<store::AuditRecord> audit;
  if (auto entry = audit_entry_from_event(event.subject, event.payload, retention, now)) audit.push_back(*entry);
  RUK_CHECK(from_store(services.stores.workspace_store->put_member(std::span(&member, 1), std::span(&event, 1), audit)));
  return member_view(member, caller.user, services.settings);
}

}  // namespace ruk::domain
