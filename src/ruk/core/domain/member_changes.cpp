#include "ruk/core/domain/member_changes.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/workspace_events.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/scim_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::domain {

namespace {

using store::WorkspaceRole;

// How often a batch classifies its people again after another request added one of them first.
constexpr int kBatchAttempts = 5;
constexpr std::string_view kManualSource = "manual";

int rank(WorkspaceRole role) {
  switch (role) {
    case WorkspaceRole::kViewer: return 0;
    case WorkspaceRole::kEditor: return 1;
    case WorkspaceRole::kAdmin: return 2;
  }
  return 0;
}

// A grant's role text ranked like a space role; an unknown text ranks lowest.
int rank_text(std::string_view role) {
  if (role == "admin") return 2;
  if (role == "editor") return 1;
  return 0;
}

SpaceError unsupported_adding_people() { return SpaceError::identity(identity::IdentityError::unsupported("adding people")); }

SpaceResult<void> require_members_capability(const SpaceServices& services) {
  if (!services.capabilities().members) return fail(unsupported_adding_people());
  return {};
}

store::WorkspaceMemberRecord new_member_record(const std::string& organisation_id, const std::string& workspace_id,
                                               const std::string& user_id, WorkspaceRole role,
                                               const std::string& added_by, Instant at) {
  store::WorkspaceMemberRecord member;
  member.organisation_id = organisation_id;
  member.workspace_id = workspace_id;
  member.user_id = user_id;
  member.workspace_role = role;
  member.joined_via = store::JoinedVia::kAdded;
  member.added_by = added_by;
  member.joined_at = at;
  member.updated_at = at;
  member.member_type = store::MemberType::kUser;
  return member;
}

bool is_taken(const SpaceError& error) {
  const auto* store_error = error.as<store::StoreError>();
  return store_error != nullptr && store_error->is_conflict(store::StoreConflict::kTaken);
}

// ---- SCIM grants around one membership change

// The grants to drop before the membership write and to record after it.
struct MembershipGrantPlan {
  std::vector<store::AccessGrantRecord> drop;
  std::vector<store::AccessGrantRecord> record;
  std::vector<std::string> previous_roles;  // of the grants to record, "" where there was none
};

bool is_space_grant(const store::AccessGrantRecord& grant, const std::string& workspace_id) {
  return grant.workspace_id == workspace_id;
}

AccessGrant event_grant(const store::AccessGrantRecord& grant) {
  return {grant.organisation_id, grant.user_id, grant.workspace_id, grant.source, grant.role};
}

// The grants SCIM groups give (or, with provisioning off, every grant) decide what a membership
// change may do: with provisioning on, nothing below the highest granted role; off, the person's
// grants for the space are dropped (a role change keeps the manual ones and records the new role).
SpaceResult<MembershipGrantPlan> plan_access_grant_change(const SpaceServices& services, const std::string& organisation_id,
                                                const std::string& user_id, const std::string& workspace_id,
                                                std::optional<WorkspaceRole> requested) {
  auto& scim = *services.stores.scim_store;
  auto grants = RUK_TRY(from_store(scim.list_scim_user_grants(organisation_id, user_id)));
  std::vector<store::AccessGrantRecord> granted;
  for (const auto& grant : grants) {
    if (is_space_grant(grant, workspace_id) && grant.source != kManualSource) granted.push_back(grant);
  }
  MembershipGrantPlan plan;
  if (granted.empty()) return plan;
  const auto highest = std::max_element(granted.begin(), granted.end(), [](const auto& a, const auto& b) {
                         return rank_text(a.role) < rank_text(b.role);
                       })->role;
  std::vector<std::string> group_ids;
  for (const auto& grant : granted) group_ids.push_back(grant.source);

  auto manual_role = [&](const std::vector<store::AccessGrantRecord>& all) {
    for (const auto& grant : all) {
      if (is_space_grant(grant, workspace_id) && grant.source == kManualSource) return grant.role;
    }
    return std::string();
  };
  auto record_manual = [&](const std::vector<store::AccessGrantRecord>& all) {
    plan.record.push_back({organisation_id, user_id, workspace_id, std::string(kManualSource),
                           std::string(store::to_text(*requested))});
    plan.previous_roles.push_back(manual_role(all));
  };

  auto settings = RUK_TRY(from_store(scim.get_scim_config(organisation_id)));
  if (settings && settings->enabled) {
    if (!requested || rank(*requested) < rank_text(highest)) {
      return fail(SpaceError::refused(409, "managed_by_scim",
                                      "SCIM groups grant this access (" + highest +
                                          "); change the groups in the identity provider",
                                      {ErrorDetail{"group_ids", group_ids}, ErrorDetail{"role", highest}}));
    }
    record_manual(grants);
    return plan;
  }
  auto fresh = RUK_TRY(from_store(scim.list_scim_user_grants(organisation_id, user_id)));
  for (const auto& grant : fresh) {
    if (!is_space_grant(grant, workspace_id)) continue;
    if (requested && grant.source == kManualSource) continue;
    plan.drop.push_back(grant);
  }
  if (requested) record_manual(fresh);
  return plan;
}

SpaceResult<void> drop_planned_access_grants(const SpaceServices& services, const Caller& caller,
                                             const MembershipGrantPlan& plan) {
  if (plan.drop.empty()) return {};
  std::vector<AccessGrant> dropped;
  for (const auto& grant : plan.drop) dropped.push_back(event_grant(grant));
  const auto events = access_grant_removal_events(caller.user_id(), dropped);
  return from_store(services.stores.scim_store->change_scim_grants({}, plan.drop, events));
}

void restore_dropped_access_grants(const SpaceServices& services, const Caller& caller, const MembershipGrantPlan& plan) {
  if (plan.drop.empty()) return;
  std::vector<store::OutboxEvent> events;
  for (const auto& grant : plan.drop) {
    events.push_back(access_grant_changed_event(caller.user_id(), event_grant(grant), grant.role, ""));
  }
  // Putting back is best effort: the change it undoes has already failed and is answered.
  (void)services.stores.scim_store->change_scim_grants(plan.drop, {}, events);
}

SpaceResult<void> record_planned_access_grants(const SpaceServices& services, const Caller& caller,
                                               const MembershipGrantPlan& plan) {
  if (plan.record.empty()) return {};
  std::vector<store::OutboxEvent> events;
  for (std::size_t i = 0; i < plan.record.size(); ++i) {
    events.push_back(access_grant_changed_event(caller.user_id(), event_grant(plan.record[i]), plan.record[i].role,
                                                plan.previous_roles[i]));
  }
  return from_store(services.stores.scim_store->change_scim_grants(plan.record, {}, events));
}

// Drops the planned grants, writes the membership with its event (putting the grants back when
// that fails), tells the apps, then records the planned grants.
template <class Write>
SpaceResult<void> run_change_pipeline(const SpaceServices& services, const Caller& caller, const MembershipGrantPlan& plan,
                                      const store::OutboxEvent& event, Write write) {
  RUK_CHECK(drop_planned_access_grants(services, caller, plan));
  auto written = write();
  if (!written) {
    restore_dropped_access_grants(services, caller, plan);
    return fail(SpaceError::from_store(written.error()));
  }
  services.neighbours->notify_frontend_grants(std::span(&event, 1));
  return record_planned_access_grants(services, caller, plan);
}

store::OutboxEvent role_changed_event(const Caller& caller, const store::WorkspaceMemberRecord& member,
                                      WorkspaceRole from) {
  events::v1::WorkspaceMemberRoleChanged message;
  message.set_user_id(member.user_id);
  message.set_from_role(std::string(store::to_text(from)));
  message.set_to_role(std::string(store::to_text(member.workspace_role)));
  return events::build_event_envelope(
      caller.user_id(), member.organisation_id, member.workspace_id,
      events::Payload::of<events::PayloadKind::workspace_member_role_changed>(std::move(message)));
}

store::OutboxEvent removed_event(const Caller& caller, const std::string& organisation_id,
                                 const std::string& workspace_id, const std::string& user_id, bool left_themselves) {
  events::v1::WorkspaceMemberRemoved message;
  message.set_user_id(user_id);
  message.set_left_themselves(left_themselves);
  return events::build_event_envelope(
      caller.user_id(), organisation_id, workspace_id,
      events::Payload::of<events::PayloadKind::workspace_member_removed>(std::move(message)));
}

SpaceResult<store::WorkspaceMemberRecord> require_member(const SpaceServices& services,
                                                         const std::string& organisation_id,
                                                         const std::string& workspace_id, const std::string& user_id) {
  auto member = RUK_TRY(from_store(services.stores.workspace_store->get_member(organisation_id, workspace_id, user_id)));
  if (!member) return fail(SpaceError::not_found("member"));
  return std::move(*member);
}

}  // namespace

SpaceResult<std::map<std::string, std::vector<std::string>>> scim_group_ids_by_member(
    const SpaceServices& services, const std::string& organisation_id, const std::string& workspace_id,
    std::span<const std::string> user_ids) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& user_id : user_ids) {
    auto grants = RUK_TRY(from_store(services.stores.scim_store->list_scim_user_grants(organisation_id, user_id)));
    for (const auto& grant : grants) {
      if (is_space_grant(grant, workspace_id) && grant.source != kManualSource) out[user_id].push_back(grant.source);
    }
  }
  return out;
}

SpaceResult<MemberPage> list_space_members(const SpaceServices& services, const Caller& caller,
                                           const std::string& organisation_id, const std::string& workspace_id,
                                           const PageReader& read_page) {
  RUK_CHECK(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kViewDetails));
  const store::PageRequest page = RUK_TRY(read_page());
  auto records = RUK_TRY(from_store(services.stores.workspace_store->list_members(organisation_id, workspace_id, page)));
  MemberPage out;
  std::vector<std::string> ids;
  for (const auto& record : records.items) {
    out.items.push_back(RUK_TRY(load_member_view(services, record)));
    ids.push_back(record.user_id);
  }
  auto groups = RUK_TRY(scim_group_ids_by_member(services, organisation_id, workspace_id, ids));
  for (auto& view : out.items) {
    if (auto it = groups.find(view.user_id); it != groups.end()) view.group_ids = it->second;
  }
  out.next_key = std::move(records.next_cursor);
  return out;
}

SpaceResult<MemberView> add_space_member(const SpaceServices& services, const Caller& caller,
                                         const std::string& organisation_id, const std::string& workspace_id,
                                         const std::string& user_id, WorkspaceRole role) {
  RUK_CHECK(require_members_capability(services));
  if (user_id == caller.user_id() && caller.organisation_id() == organisation_id) {
    return self_join_space(services, caller, organisation_id, workspace_id, role, std::nullopt);
  }
  RUK_CHECK(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kManageMembers));
  auto user = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
  if (!user) return fail(SpaceError::not_found("user"));
  if (user->status == store::UserStatus::kDeactivated) {
    return fail(SpaceError::refused(409, "user_not_active", "a deactivated user can't be added"));
  }
  const auto already = [] {
    return SpaceError::refused(409, "already_member", "this person is already a member of the space");
  };
  if (RUK_TRY(from_store(services.stores.workspace_store->get_member(organisation_id, workspace_id, user->id)))) {
    return fail(already());
  }
  RUK_CHECK(check_member_limit(services, organisation_id, workspace_id, 1));
  const auto member = new_member_record(organisation_id, workspace_id, user->id, role, caller.user_id(), services.now());
  const auto event = publish_member_added_event(caller.user_id(), member);
  auto added = from_store(services.stores.workspace_store->add_members(std::span(&member, 1), std::span(&event, 1), {}));
  if (!added) return fail(is_taken(added.error()) ? already() : added.error());
  return member_view(member, user, services.settings);
}

SpaceResult<std::vector<std::string>> normalise_id_list(std::span<const std::string> ids, std::string_view field) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const auto& raw : ids) {
    std::string id(trim_unicode_whitespace(raw));
    if (id.empty() || !seen.insert(id).second) continue;
    if (kept.size() == kBatchMembersMax) {
      return fail(SpaceError::invalid(std::string(field), "too_many",
                                      std::string(field) + " must have at most 50 entries",
                                      {ErrorDetail{"max", static_cast<std::int64_t>(kBatchMembersMax)}}));
    }
    kept.push_back(std::move(id));
  }
  if (kept.empty()) {
    return fail(SpaceError::invalid(std::string(field), "required", std::string(field) + " must not be empty"));
  }
  return kept;
}

SpaceResult<std::vector<AddMemberResult>> add_space_members(const SpaceServices& services, const Caller& caller,
                                                            const std::string& organisation_id,
                                                            const std::string& workspace_id,
                                                            std::span<const std::string> user_ids,
                                                            WorkspaceRole role) {
  RUK_CHECK(require_members_capability(services));
  RUK_CHECK(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kManageMembers));
  const auto ids = RUK_TRY(normalise_id_list(user_ids, "user_ids"));
  std::optional<std::string> own_id;
  if (caller.organisation_id() == organisation_id) own_id = caller.user_id();

  for (int attempt = 1;; ++attempt) {
    std::vector<AddMemberResult> results;
    std::vector<store::WorkspaceMemberRecord> added;
    std::vector<store::UserRecord> added_users;
    for (const auto& id : ids) {
      auto candidate = RUK_TRY(classify_member_candidate(services, organisation_id, workspace_id, id, own_id));
      AddMemberResult result{id, AddMemberStatus::kNotAllowed, std::nullopt, std::nullopt};
      if (const auto* refusal = std::get_if<CandidateRefusal>(&candidate)) {
        switch (*refusal) {
          case CandidateRefusal::kUnknownUser: result.reason = "user_not_found"; break;
          case CandidateRefusal::kDeactivatedUser: result.reason = "user_not_active"; break;
          case CandidateRefusal::kCallerThemself: result.reason = "self_join_required"; break;
        }
      } else if (auto* member = std::get_if<AlreadyMember>(&candidate)) {
        result.status = AddMemberStatus::kAlreadyMember;
        result.member = std::move(member->member);
      } else {
        result.status = AddMemberStatus::kAdded;
        added_users.push_back(std::get<store::UserRecord>(std::move(candidate)));
      }
      results.push_back(std::move(result));
    }

    if (!added_users.empty()) {
      RUK_CHECK(check_member_limit(services, organisation_id, workspace_id,
                                   static_cast<std::uint32_t>(added_users.size())));
      const Instant now = services.now();
      std::vector<store::OutboxEvent> events;
      for (const auto& user : added_users) {
        added.push_back(new_member_record(organisation_id, workspace_id, user.id, role, caller.user_id(), now));
        events.push_back(publish_member_added_event(caller.user_id(), added.back()));
      }
      auto written = from_store(services.stores.workspace_store->add_members(added, events, {}));
      if (!written) {
        // Someone added one of them first: look at everyone again, so that person is reported as
        // already a member with the role they were given, never given a second one.
        if (is_taken(written.error()) && attempt < kBatchAttempts) continue;
        return fail(written.error());
      }
    }

    std::vector<std::string> existing;
    for (const auto& r : results) {
      if (r.status == AddMemberStatus::kAlreadyMember) existing.push_back(r.user_id);
    }
    auto groups = RUK_TRY(scim_group_ids_by_member(services, organisation_id, workspace_id, existing));
    std::size_t next_added = 0;
    for (auto& r : results) {
      if (r.status == AddMemberStatus::kAdded) {
        r.member = member_view(added[next_added], added_users[next_added], services.settings);
        ++next_added;
      } else if (r.status == AddMemberStatus::kAlreadyMember) {
        if (auto it = groups.find(r.user_id); it != groups.end()) r.member->group_ids = it->second;
      }
    }
    return results;
  }
}

SpaceResult<MemberView> change_member_role(const SpaceServices& services, const Caller& caller,
                                           const std::string& organisation_id, const std::string& workspace_id,
                                           const std::string& user_id, WorkspaceRole role) {
  auto space = RUK_TRY(require_space(services, caller, organisation_id, workspace_id));
  const auto& own_role = space.facts.space_role;
  const bool lowering_own =
      user_id == caller.user_id() && own_role.has_value() && rank(role) <= rank(*own_role);
  if (!lowering_own) RUK_CHECK(check_space_membership_access(space.facts, SpaceAccess::kManageMembers));
  auto member = RUK_TRY(require_member(services, organisation_id, workspace_id, user_id));
  if (member.member_type == store::MemberType::kServiceIdentity) {
    RUK_CHECK(require_organisation_admin(caller, organisation_id));
    RUK_CHECK(refuse_managed_identity(services, member));
  }
  if (member.workspace_role == role) return load_member_view(services, member);

  const MembershipGrantPlan plan = member.member_type == store::MemberType::kUser
                             ? RUK_TRY(plan_access_grant_change(services, organisation_id, user_id, workspace_id, role))
                             : MembershipGrantPlan{};
  const WorkspaceRole from = member.workspace_role;
  member.workspace_role = role;
  member.updated_at = services.now();
  const auto event = role_changed_event(caller, member, from);
  RUK_CHECK(run_change_pipeline(services, caller, plan, event, [&] {
    return services.stores.workspace_store->put_member(std::span(&member, 1), std::span(&event, 1), {});
  }));
  return load_member_view(services, member);
}

SpaceResult<void> remove_space_member(const SpaceServices& services, const Caller& caller,
                                      const std::string& organisation_id, const std::string& workspace_id,
                                      const std::string& user_id) {
  auto space = RUK_TRY(require_space(services, caller, organisation_id, workspace_id));
  const bool leaving = user_id == caller.user_id() && caller.organisation_id() == organisation_id;
  RUK_CHECK(check_space_membership_access(space.facts, leaving ? SpaceAccess::kMember : SpaceAccess::kManageMembers));
  auto member = RUK_TRY(require_member(services, organisation_id, workspace_id, user_id));
  RUK_CHECK(refuse_managed_identity(services, member));
  const MembershipGrantPlan plan =
      RUK_TRY(plan_access_grant_change(services, organisation_id, user_id, workspace_id, std::nullopt));
  const auto event = removed_event(caller, organisation_id, workspace_id, user_id, leaving);
  return run_change_pipeline(services, caller, plan, event, [&] {
    return services.stores.workspace_store->remove_member(organisation_id, workspace_id, user_id, std::span(&event, 1));
  });
}

}  // namespace ruk::domain
