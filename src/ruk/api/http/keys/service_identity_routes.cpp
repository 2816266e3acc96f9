#include <algorithm>
#include <array>
#include <map>

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/keys/identity_activity.hpp"
#include "ruk/events/v1/access.pb.h"
#include "ruk/core/keys/service_identity_service.hpp"
#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::api::keys {
namespace {

namespace core = ruk::keys;
using store::ServiceIdentityRecord;

constexpr std::string_view kBase = "/v1/organisations/{organisation_id}/service-identities";

// ---- request bodies

Result<std::optional<Instant>, std::string> optional_time(const ObjectReader& r, std::string_view name) {
  auto text = r.optional_string(name);
  if (!text) return fail(text.error());
  if (!*text) return std::optional<Instant>();
  auto t = parse_rfc3339(**text);
  if (!t) return fail(std::string(name) + ": input contains invalid characters");
  return std::optional<Instant>(*t);
}

struct CreateIdentityBody {
  static constexpr std::string_view kTypeName = "struct CreateServiceIdentity";
  static constexpr std::array<std::string_view, 2> kFields{"name", "description"};
  std::string name;
  std::optional<std::string> description;
  static Result<CreateIdentityBody, std::string> from_json(const boost::json::value& v) {
    auto r = ObjectReader::open(v, kTypeName, kFields);
    if (!r) return fail(r.error());
    CreateIdentityBody b;
    b.name = RUK_TRY(r->required_string("name"));
    b.description = RUK_TRY(r->optional_string("description"));
    return b;
  }
};

struct UpdateIdentityBody {
  static constexpr std::string_view kTypeName = "struct UpdateServiceIdentity";
  static constexpr std::array<std::string_view, 3> kFields{"name", "description", "status"};
  core::UpdateServiceIdentity value;
  static Result<UpdateIdentityBody, std::string> from_json(const boost::json::value& v) {
    auto r = ObjectReader::open(v, kTypeName, kFields);
    if (!r) return fail(r.error());
    UpdateIdentityBody b;
    b.value.name = RUK_TRY(r->optional_string("name"));
    if (const boost::json::value* d = r->raw("description")) {
      if (d->is_null()) {
        b.value.description = std::optional<std::string>();
      } else if (d->is_string()) {
        b.value.description = std::optional<std::string>(std::string(d->as_string()));
      } else {
        return fail("description: " + invalid_type(*d, "a string"));
      }
    }
    auto status = RUK_TRY(r->optional_string("status"));
    if (status) {
      if (*status == "active") {
        b.value.status = store::ServiceIdentityStatus::kActive;
      } else if (*status == "disabled") {
        b.value.status = store::ServiceIdentityStatus::kDisabled;
      } else {
        return fail("status: unknown variant `" + *status + "`, expected `active` or `disabled`");
      }
    }
    return b;
  }
};

struct CreateKeyBody {
  static constexpr std::string_view kTypeName = "struct CreateApiKey";
  static constexpr std::array<std::string_view, 3> kFields{"name", "scopes", "expires_at"};
  core::CreateApiKey value;
  static Result<CreateKeyBody, std::string> from_json(const boost::json::value& v) {
    auto r = ObjectReader::open(v, kTypeName, kFields);
    if (!r) return fail(r.error());
    CreateKeyBody b;
    b.value.name = RUK_TRY(r->required_string("name"));
    for (const std::string& name : RUK_TRY(r->required_string_list("scopes"))) {
      auto scope = core::api_scope_from_name(name);
      if (!scope) return fail("scopes: unknown variant `" + name + "`");
      b.value.scopes.push_back(*scope);
    }
    b.value.expires_at = RUK_TRY(optional_time(*r, "expires_at"));
    return b;
  }
};

struct RotateKeyBody {
  static constexpr std::string_view kTypeName = "struct RotateApiKey";
  static constexpr std::array<std::string_view, 2> kFields{"overlap_seconds", "expires_at"};
  core::RotateApiKey value;
  static Result<RotateKeyBody, std::string> from_json(const boost::json::value& v) {
    auto r = ObjectReader::open(v, kTypeName, kFields);
    if (!r) return fail(r.error());
    RotateKeyBody b;
    auto overlap = RUK_TRY(r->optional_u64("overlap_seconds"));
    if (overlap && *overlap > 4'294'967'295ULL) return fail("overlap_seconds: invalid value, expected u32");
    b.value.overlap_seconds = overlap;
    b.value.expires_at = RUK_TRY(optional_time(*r, "expires_at"));
    return b;
  }
};

// ---- views

boost::json::object identity_view(const ServiceIdentityRecord& r, const std::string& display_name) {
  ViewWriter w;
  w.field("id", r.id).field("organisation_id", r.organisation_id).field("name", display_name);
  w.field_if_present("description", r.description);
  w.field("status", r.status == store::ServiceIdentityStatus::kActive ? "active" : "disabled");
  w.field("created_by", r.created_by).field("created_at", r.created_at).field("updated_at", r.updated_at);
  w.field("managed_by", r.workspace_id ? boost::json::value("workspace") : boost::json::value(nullptr));
  w.field("workspace_id", r.workspace_id);
  w.field_if_present("share_link_id", r.share_link_id);
  return w.finish();
}

// A key's stored scope names as shown: known scopes only, by their names.
std::vector<std::string> scope_names(const std::vector<std::string>& stored) {
  std::vector<std::string> scopes;
  for (core::ApiScope s : core::scopes_from_names(stored)) scopes.emplace_back(core::api_scope_name(s));
  return scopes;
}

boost::json::object key_view(const store::ApiKeyRecord& k) {
  ViewWriter w;
  w.field("id", k.id).field("service_identity_id", k.service_identity_id).field("name", k.name);
  w.field("scopes", scope_names(k.scopes)).field("expires_at", k.expires_at).field("expired", core::api_key_expired(k, ruk::now()));
  w.field("created_at", k.created_at).field("created_by", k.created_by).field("last_used_at", k.last_used_at);
  w.field("last_used_ip", k.last_used_ip).field("rotated_from", k.rotated_from);
  return w.finish();
}

Response json(std::uint16_t status, const boost::json::value& v) { return Response::json(status, ruk::json::write(v)); }

Response created_key(const core::MintedApiKey& minted) {
  ViewWriter w;
  w.field("api_key", key_view(minted.record)).field("secret", minted.text);
  return json(201, w.finish());
}

std::string param(const Request& r, std::string_view name) { return std::string(r.path_param(name).value_or("")); }

template <class T>
Result<T, ApiError> domain(Result<T, core::KeysError> r) {
  if (!r) return fail(api_error_of(r.error()));
  return std::move(*r);
}
inline Result<void, ApiError> domain(Result<void, core::KeysError> r) {
  if (!r) return fail(api_error_of(r.error()));
  return {};
}

// The name shown for an identity: a space's own identity shows its space's current name.
Result<std::string, ApiError> display_name(const AppState& state, const ServiceIdentityRecord& r) {
  if (!core::shows_space_name(r)) return r.name;
  auto space = read_with_store_retry(
      [&] { return state.core.stores.workspace_store->get_workspace(r.organisation_id, *r.workspace_id); });
  if (!space) return fail(api_error_from_store_error(space.error()));
  return core::service_identity_display_name(r, *space ? std::optional((*space)->name) : std::nullopt);
}

// The space when it exists and is not being deleted.
Result<std::optional<store::WorkspaceRecord>, ApiError> live_space(const AppState& state, const std::string& org,
                                                                   const std::string& space_id) {
  auto space = read_with_store_retry([&] { return state.core.stores.workspace_store->get_workspace(org, space_id); });
  if (!space) return fail(api_error_from_store_error(space.error()));
  if (!*space || (*space)->deletion) return std::optional<store::WorkspaceRecord>();
  return std::move(*space);
}

// An identity whose spaces are set by hand: one that a space manages is refused.
Result<ServiceIdentityRecord, ApiError> unmanaged_identity(store::ServiceIdentityStore& ids, const std::string& org,
                                                           const std::string& id) {
  ServiceIdentityRecord identity = RUK_TRY(domain(core::require_service_identity(ids, org, id)));
  if (identity.workspace_id) {
    return fail(new_api_error(409, "managed_identity", std::string(core::kManagedBySpaceMessage)));
  }
  return identity;
}

struct SetSpaceBody {
  static constexpr std::string_view kTypeName = "struct SetServiceIdentityWorkspace";
  static constexpr std::array<std::string_view, 1> kFields{"role"};
  store::WorkspaceRole role = store::WorkspaceRole::kViewer;
  static Result<SetSpaceBody, std::string> from_json(const boost::json::value& v) {
    auto r = ObjectReader::open(v, kTypeName, kFields);
    if (!r) return fail(r.error());
    const std::string role = RUK_TRY(r->required_string("role"));
    auto parsed = store::enum_from_text<store::WorkspaceRole>(role);
    if (!parsed) return fail("role: unknown variant `" + role + "`, expected one of `viewer`, `editor`, `admin`");
    SetSpaceBody b;
    b.role = *parsed;
    return b;
  }
};

boost::json::object space_view(const std::string& space_id, const std::string& name, store::WorkspaceRole role,
                               Instant joined_at) {
  ViewWriter w;
  w.field("workspace_id", space_id).field("workspace_name", name).field("workspace_role", store::to_text(role));
  w.field("joined_at", joined_at);
  return w.finish();
}

store::OutboxEvent access_changed(std::string_view actor, const std::string& org, const std::string& space_id,
                                  const std::string& identity_id, std::string role, std::string previous) {
  events::PayloadMessage<events::PayloadKind::service_identity_workspace_access_changed> msg;
  msg.set_service_identity_id(identity_id);
  msg.set_workspace_role(std::move(role));
  msg.set_previous_workspace_role(std::move(previous));
  return events::build_event_envelope(
      actor, org, space_id,
      events::Payload::of<events::PayloadKind::service_identity_workspace_access_changed>(std::move(msg)));
}

}  // namespace

RouteGroup service_identity_routes(std::shared_ptr<const KeysRouteSettings> settings) {
  // The frame: the caller administers the organisation, then the Local organisation refuses.
  auto frame = [settings](const Principal& principal, const std::string& org) -> Result<void, ApiError> {
    RUK_CHECK(require_organisation_admin(principal, org));
    if (settings->local_organisation) {
      return fail(new_api_error(422, "unsupported", "service identities are not available in the Local organisation"));
    }
    return {};
  };
  auto cancel_work = [settings](const AppState& state) {
    return [settings, &state](const ServiceIdentityRecord& identity) {
      if (settings->actor_work) core::cancel_actor_work(settings->actor_work(state), identity.organisation_id, identity.id);
    };
  };
  auto ids = [](const AppState& state) -> store::ServiceIdentityStore& {
    return *state.core.stores.service_identity_store;
  };

  Handler create = [settings, frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    CreateIdentityBody body = RUK_TRY(json_body<CreateIdentityBody>(request));
    RUK_CHECK(frame(principal, org));
    RUK_CHECK(settings->step_up(state, principal));
    ServiceIdentityRecord r =
        RUK_TRY(domain(core::create_service_identity(ids(state), principal.user.id, org, body.name, body.description)));
    return json(201, identity_view(r, r.name));
  };
  Handler list = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    auto spaces = state.core.stores.workspace_store->list_workspaces(org);
    if (!spaces) return fail(api_error_from_store_error(spaces.error()));
    std::map<std::string, std::string> names;
    for (const auto& s : *spaces) names.emplace(s.id, s.name);
    auto records = ids(state).list_service_identities(org);
    if (!records) return fail(api_error_from_store_error(records.error()));
    boost::json::array items;
    for (const auto& item : core::list_visible_identities(*records, names)) {
      items.push_back(identity_view(item.record, item.display_name));
    }
    return json(200, boost::json::object{{"items", std::move(items)}});
  };
  Handler get = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    ServiceIdentityRecord r = RUK_TRY(domain(core::require_service_identity(ids(state), org, param(request, "id"))));
    return json(200, identity_view(r, RUK_TRY(display_name(state, r))));
  };
  Handler update = [frame, ids, cancel_work](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    UpdateIdentityBody body = RUK_TRY(json_body<UpdateIdentityBody>(request));
    RUK_CHECK(frame(principal, org));
    ServiceIdentityRecord r = RUK_TRY(domain(core::update_service_identity(
        ids(state), principal.user.id, org, param(request, "id"), body.value, cancel_work(state))));
    // The change is stored: a failed read of the space's name shows the stored name instead.
    auto shown = display_name(state, r);
    return json(200, identity_view(r, shown ? *shown : r.name));
  };
  Handler remove = [settings, frame, ids, cancel_work](const AppState& state,
                                                       Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    RUK_CHECK(settings->step_up(state, principal));
    core::DeletionHooks hooks;
    hooks.cancel_work = cancel_work(state);
    hooks.leave_spaces = [&state](const ServiceIdentityRecord& identity,
                                  std::string_view actor) -> store::StoreResult<void> {
      auto& spaces = *state.core.stores.workspace_store;
      auto memberships = spaces.list_user_memberships(identity.organisation_id, identity.id);
      if (!memberships) return fail(std::move(memberships).error());
      for (const store::WorkspaceMemberRecord& m : *memberships) {
        const auto ev = access_changed(actor, identity.organisation_id, m.workspace_id, identity.id, std::string(),
                                       std::string(store::to_text(m.workspace_role)));
        auto removed = spaces.remove_member(identity.organisation_id, m.workspace_id, identity.id, std::span(&ev, 1));
        if (!removed) return fail(std::move(removed).error());
      }
      return {};
    };
    RUK_CHECK(domain(core::delete_service_identity(ids(state), principal.user.id, org, param(request, "id"), hooks)));
    return Response::empty(204);
  };
  Handler list_keys = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    auto keys = RUK_TRY(domain(core::list_api_keys(ids(state), org, param(request, "id"))));
    boost::json::array items;
    for (const auto& k : keys) items.push_back(key_view(k));
    return json(200, boost::json::object{{"items", std::move(items)}});
  };
  Handler create_key = [settings, frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    CreateKeyBody body = RUK_TRY(json_body<CreateKeyBody>(request));
    RUK_CHECK(frame(principal, org));
    RUK_CHECK(settings->step_up(state, principal));
    ServiceIdentityRecord identity =
        RUK_TRY(domain(core::require_service_identity(ids(state), org, param(request, "id"))));
    return created_key(RUK_TRY(domain(core::create_api_key(ids(state), principal.user.id, identity, body.value))));
  };
  Handler rotate_key = [settings, frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RotateKeyBody body = RUK_TRY(json_body<RotateKeyBody>(request));
    RUK_CHECK(frame(principal, org));
    RUK_CHECK(settings->step_up(state, principal));
    ServiceIdentityRecord identity =
        RUK_TRY(domain(core::require_service_identity(ids(state), org, param(request, "id"))));
    return created_key(RUK_TRY(domain(
        core::rotate_api_key(ids(state), principal.user.id, identity, param(request, "key_id"), body.value))));
  };
  Handler revoke_key = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    RUK_CHECK(domain(core::revoke_api_key(ids(state), principal.user.id, org, param(request, "id"),
                                          param(request, "key_id"))));
    return Response::empty(204);
  };
  Handler describe_key = [ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    if (!principal.service_identity || principal.service_identity->key_details.empty()) {
      return fail(new_api_error(403, "api_key_required", "only an API key can ask about itself"));
    }
    auto key = ids(state).find_key_by_hash(principal.service_identity->key_details);
    if (!key) return fail(api_error_from_store_error(key.error()));
    if (!*key) return fail(unauthenticated_error());
    ViewWriter w;
    w.field("key_id", (*key)->id).field("name", (*key)->name).field("scopes", scope_names((*key)->scopes));
    w.field("expires_at", (*key)->expires_at).field("service_identity_id", principal.user.id);
    w.field("service_identity_name", principal.user.display_name).field("organisation_id", principal.organisation_id());
    return json(200, w.finish());
  };
  Handler activity = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    const std::string id = param(request, "id");
    auto identity = ids(state).get_service_identity(org, id);
    if (!identity) return fail(api_error_from_store_error(identity.error()));
    if (!*identity) return fail(new_api_error(404, "not_found", "service identity not found"));
    auto entries = state.core.stores.audit_store->list_audit(org, id, core::kActivityLimit);
    if (!entries) return fail(api_error_from_store_error(entries.error()));
    boost::json::array items;
    for (const store::AuditRecord& e : *entries) {
      const core::ServiceIdentityActivity a = core::activity_entry(e);
      ViewWriter w;
      w.field("event_id", a.event_id).field("occurred_at", a.occurred_at).field("event", a.event);
      w.field_if_present("api_key_id", a.api_key_id).field_if_present("workspace_id", a.workspace_id);
      w.field("target_type", a.target_type).field("target_id", a.target_id);
      items.push_back(w.finish());
    }
    return json(200, boost::json::object{{"items", std::move(items)}});
  };

  Handler list_spaces = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    ServiceIdentityRecord identity =
        RUK_TRY(domain(core::require_service_identity(ids(state), org, param(request, "id"))));
    auto memberships = state.core.stores.workspace_store->list_user_memberships(org, identity.id);
    if (!memberships) return fail(api_error_from_store_error(memberships.error()));
    std::vector<std::pair<std::string, boost::json::object>> items;
    for (const store::WorkspaceMemberRecord& m : *memberships) {
      auto space = RUK_TRY(live_space(state, org, m.workspace_id));
      if (!space) continue;
      items.emplace_back(space->name, space_view(m.workspace_id, space->name, m.workspace_role, m.joined_at));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    boost::json::array out;
    for (auto& [name, view] : items) out.push_back(std::move(view));
    return json(200, boost::json::object{{"items", std::move(out)}});
  };
  Handler set_space = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    SetSpaceBody body = RUK_TRY(json_body<SetSpaceBody>(request));
    RUK_CHECK(frame(principal, org));
    ServiceIdentityRecord identity = RUK_TRY(unmanaged_identity(ids(state), org, param(request, "id")));
    const std::string space_id = param(request, "space_id");
    auto space = RUK_TRY(live_space(state, org, space_id));
    if (!space) return fail(new_api_error(404, "not_found", "space not found"));
    auto& spaces = *state.core.stores.workspace_store;
    auto stored = spaces.get_member(org, space_id, identity.id);
    if (!stored) return fail(api_error_from_store_error(stored.error()));
    if (*stored && (*stored)->workspace_role == body.role) {
      return json(200, space_view(space_id, space->name, body.role, (*stored)->joined_at));
    }
    const Instant now = ruk::now_millis();
    store::WorkspaceMemberRecord m;
    if (*stored) {
      m = **stored;
    } else {
      m.organisation_id = org;
      m.workspace_id = space_id;
      m.user_id = identity.id;
      m.joined_via = store::JoinedVia::kAdded;
      m.added_by = principal.user.id;
      m.joined_at = now;
    }
    m.workspace_role = body.role;
    m.updated_at = now;
    m.member_type = store::MemberType::kServiceIdentity;
    const std::string previous = *stored ? std::string(store::to_text((*stored)->workspace_role)) : std::string();
    const auto ev = access_changed(principal.user.id, org, space_id, identity.id, std::string(store::to_text(body.role)),
                                   previous);
    auto written = spaces.put_member(std::span(&m, 1), std::span(&ev, 1), {});
    if (!written) return fail(api_error_from_store_error(written.error()));
    return json(200, space_view(space_id, space->name, body.role, m.joined_at));
  };
  Handler remove_space = [frame, ids](const AppState& state, Request& request) -> Result<Response, ApiError> {
    Principal principal = RUK_TRY(principal_from_request(request, state));
    const std::string org = param(request, "organisation_id");
    RUK_CHECK(frame(principal, org));
    ServiceIdentityRecord identity = RUK_TRY(unmanaged_identity(ids(state), org, param(request, "id")));
    const std::string space_id = param(request, "space_id");
    auto& spaces = *state.core.stores.workspace_store;
    auto stored = spaces.get_member(org, space_id, identity.id);
    if (!stored) return fail(api_error_from_store_error(stored.error()));
    if (!*stored) return fail(new_api_error(404, "not_found", "space access not found"));
    const auto ev = access_changed(principal.user.id, org, space_id, identity.id, std::string(),
                                   std::string(store::to_text((*stored)->workspace_role)));
    auto removed = spaces.remove_member(org, space_id, identity.id, std::span(&ev, 1));
    if (!removed) return fail(api_error_from_store_error(removed.error()));
    return Response::empty(204);
  };

  const std::string base(kBase);
  const std::string one = base + "/{id}";
  const std::vector<std::string> tags = {"service-identities"};
  const std::vector<std::uint16_t> reads = {401, 403, 404, 422};
  const std::vector<std::uint16_t> writes = {401, 403, 404, 409, 422};
  auto route = [&](std::string method, std::string path, std::string op, std::string summary,
                   std::vector<std::uint16_t> errors, Handler h) {
    return Route{RouteMeta{std::move(method), std::move(path), std::move(op), std::move(summary), tags,
                           std::move(errors), std::nullopt},
                 std::move(h)};
  };
  return RouteGroup{
      route("POST", base, "createServiceIdentity",
            "Creates a service identity: a non-person member that integrations act as through API keys.", writes,
            std::move(create)),
      route("GET", base, "listServiceIdentities", "The organisation's service identities.", reads, std::move(list)),
      route("GET", one, "getServiceIdentity", "One service identity.", reads, std::move(get)),
      route("PATCH", one, "updateServiceIdentity",
            "Disabling stops its keys at once and cancels its running agent turns and code runs.", writes,
            std::move(update)),
      route("DELETE", one, "deleteServiceIdentity", "Deletes a service identity for good.", writes, std::move(remove)),
      route("GET", one + "/api-keys", "listApiKeys", "A service identity's API keys.", reads, std::move(list_keys)),
      route("POST", one + "/api-keys", "createApiKey",
            "Creates an API key for a service identity. The secret is in this response only.", writes,
            std::move(create_key)),
      route("DELETE", one + "/api-keys/{key_id}", "revokeApiKey", "Revokes an API key.", reads, std::move(revoke_key)),
      route("POST", one + "/api-keys/{key_id}/rotate", "rotateApiKey",
            "Replaces an API key with a new one of the same name and scopes; the old one keeps working\n"
            "for the overlap.",
            writes, std::move(rotate_key)),
      route("GET", "/v1/api-key", "getApiKey", "Describes the calling API key.", {401, 403, 429},
            std::move(describe_key)),
      route("GET", one + "/spaces", "listServiceIdentitySpaces", "The spaces a service identity is a member of.", reads,
            std::move(list_spaces)),
      route("PUT", one + "/spaces/{space_id}", "setServiceIdentitySpace",
            "Gives a service identity a role in a space, or changes it.", writes, std::move(set_space)),
      route("DELETE", one + "/spaces/{space_id}", "removeServiceIdentitySpace", "Removes a service identity from a space.",
            writes, std::move(remove_space)),
      route("GET", one + "/activity", "listServiceIdentityActivity",
            "What a service identity did: the audit entries it is the actor of.", reads, std::move(activity)),
  };
}

}  // namespace ruk::api::keys
