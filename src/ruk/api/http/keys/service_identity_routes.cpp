// The HTTP operations of service identities: the identities, their API keys, their spaces and
// their activity, and the calling key's description. Each handler opens the call, calls one
// domain operation of core/keys and renders its view.
#include <algorithm>
#include <array>

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/keys/keys_call.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/keys/identity_spaces.hpp"
#include "ruk/core/keys/service_identity_reads.hpp"
#include "ruk/core/keys/service_identity_service.hpp"

namespace ruk::api::keys {
namespace {

namespace core = ruk::keys;
using store::ServiceIdentityRecord;

constexpr std::string_view kBase = "/v1/organisations/{organisation_id}/service-identities";
constexpr std::string_view kLocalRefusal = "service identities are not available in the Local organisation";
constexpr Gate kAdmin{Gate::Caller::kAdmin, kLocalRefusal, false};
constexpr Gate kAdminWithStepUp{Gate::Caller::kAdmin, kLocalRefusal, true};

// ---- request bodies

struct CreateServiceIdentity {
  std::string name;
  std::optional<std::string> description;
  static Result<CreateServiceIdentity, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateServiceIdentity, name, description);
RUK_REQUEST_BODY_CODEC(CreateServiceIdentity);

// The statuses a caller may set; "deleted" is reached by deleting the identity.
enum class SettableStatus { kActive, kDisabled };
constexpr std::array<std::string_view, 2> kSettableStatusWords{"active", "disabled"};
constexpr std::span<const std::string_view> json_enum_words(SettableStatus) { return kSettableStatusWords; }

// Absent keeps the description, null clears it. Hand-written: this fault names the field.
void read_description(json::FieldReader& reader, std::string_view key,
                      std::optional<std::optional<std::string>>& out) {
  const boost::json::value* value = reader.slot(key);
  if (value == nullptr) return;
  if (value->is_null()) {
    out.emplace();
  } else if (value->is_string()) {
    out.emplace(std::string(value->get_string()));
  } else {
    reader.nested_fault(key, invalid_type(*value, "a string"));
  }
}

struct UpdateServiceIdentity {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> description;
  std::optional<SettableStatus> status;
  [[nodiscard]] core::UpdateServiceIdentity value() const {
    core::UpdateServiceIdentity change{name, description, std::nullopt};
    if (status) {
      change.status = *status == SettableStatus::kActive ? store::ServiceIdentityStatus::kActive
                                                        : store::ServiceIdentityStatus::kDisabled;
    }
    return change;
  }
  static Result<UpdateServiceIdentity, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateServiceIdentity, name, description, status);
constexpr auto json_field_forms(const UpdateServiceIdentity*) {
  return std::tuple{json::custom_field(&UpdateServiceIdentity::description, read_description, nullptr)};
}
RUK_REQUEST_BODY_CODEC(UpdateServiceIdentity);

// Scope names are many, so an unknown one is refused without listing them.
void read_scopes(json::FieldReader& reader, std::string_view key, std::vector<core::ApiScope>& out) {
  const boost::json::value* value = reader.required(key, json::Want::Kind::kStrings);
  std::vector<std::string> names;
  if (value == nullptr || !reader.read_strings(key, *value, names)) return;
  for (const std::string& name : names) {
    auto scope = core::api_scope_from_name(name);
    if (!scope) {
      reader.nested_fault(key, "unknown variant `" + name + "`");
      return;
    }
    out.push_back(*scope);
  }
}

struct CreateApiKey {
  std::string name;
  std::vector<core::ApiScope> scopes;
  std::optional<Instant> expires_at;
  [[nodiscard]] core::CreateApiKey value() const { return {name, scopes, expires_at}; }
  static Result<CreateApiKey, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateApiKey, name, scopes, expires_at);
constexpr auto json_field_forms(const CreateApiKey*) {
  return std::tuple{json::custom_field(&CreateApiKey::scopes, read_scopes, nullptr)};
}
RUK_REQUEST_BODY_CODEC(CreateApiKey);

// Read as u64, then held to the 32-bit range with a fault of its own.
void read_overlap(json::FieldReader& reader, std::string_view key, std::optional<std::uint64_t>& out) {
  const boost::json::value* value = reader.present(key);
  std::uint64_t seconds = 0;
  if (value == nullptr || !reader.read(key, *value, seconds)) return;
  if (seconds > UINT32_MAX) {
    reader.nested_fault(key, "invalid value, expected u32");
    return;
  }
  out = seconds;
}

struct RotateApiKey {
  std::optional<std::uint64_t> overlap_seconds;
  std::optional<Instant> expires_at;
  [[nodiscard]] core::RotateApiKey value() const { return {overlap_seconds, expires_at}; }
  static Result<RotateApiKey, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(RotateApiKey, overlap_seconds, expires_at);
constexpr auto json_field_forms(const RotateApiKey*) {
  return std::tuple{json::custom_field(&RotateApiKey::overlap_seconds, read_overlap, nullptr)};
}
RUK_REQUEST_BODY_CODEC(RotateApiKey);

struct SetServiceIdentityWorkspace {
  store::WorkspaceRole role = store::WorkspaceRole::kViewer;
  static Result<SetServiceIdentityWorkspace, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(SetServiceIdentityWorkspace, role);
RUK_REQUEST_BODY_CODEC(SetServiceIdentityWorkspace);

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

boost::json::object key_view(const store::ApiKeyRecord& k, Instant now) {
  ViewWriter w;
  w.field("id", k.id).field("service_identity_id", k.service_identity_id).field("name", k.name);
  w.field("scopes", scope_names(k.scopes)).field("expires_at", k.expires_at).field("expired", core::api_key_expired(k, now));
  w.field("created_at", k.created_at).field("created_by", k.created_by).field("last_used_at", k.last_used_at);
  w.field("last_used_ip", k.last_used_ip).field("rotated_from", k.rotated_from);
  return w.finish();
}

boost::json::object space_view(const core::IdentitySpace& s) {
  ViewWriter w;
  w.field("workspace_id", s.workspace_id).field("workspace_name", s.workspace_name);
  w.field("workspace_role", store::to_text(s.role)).field("joined_at", s.joined_at);
  return w.finish();
}

boost::json::object activity_view(const core::ServiceIdentityActivity& a) {
  ViewWriter w;
  w.field("event_id", a.event_id).field("occurred_at", a.occurred_at).field("event", a.event);
  w.field_if_present("api_key_id", a.api_key_id).field_if_present("workspace_id", a.workspace_id);
  w.field("target_type", a.target_type).field("target_id", a.target_id);
  return w.finish();
}

Response json(std::uint16_t status, const boost::json::value& v) { return Response::json(status, ruk::json::write(v)); }

Response items(boost::json::array list) { return json(200, boost::json::object{{"items", std::move(list)}}); }

Response created_key(const core::MintedApiKey& minted, Instant now) {
  ViewWriter w;
  w.field("api_key", key_view(minted.record, now)).field("secret", minted.text);
  return json(201, w.finish());
}

// ---- what the handlers hand to the domain

store::ServiceIdentityStore& identities(const AppState& state) { return *state.core.stores.service_identity_store; }

core::IdentitySpaceStores space_stores(const KeysRouteSettings& settings, const AppState& state) {
  return core::IdentitySpaceStores{identities(state), *state.core.stores.workspace_store, *settings.clock};
}

// Stops the unfinished work of a disabled or deleted identity.
std::function<void(const ServiceIdentityRecord&)> work_canceller(const KeysRouteSettings& settings,
                                                                 const AppState& state) {
  return [&settings, &state](const ServiceIdentityRecord& identity) {
    if (settings.actor_work) {
      core::cancel_actor_work(settings.actor_work(state), identity.organisation_id, identity.id, *settings.clock);
    }
  };
}

Result<std::string, ApiError> shown_name(const AppState& state, const ServiceIdentityRecord& r) {
  auto name = core::shown_identity_name(*state.core.stores.workspace_store, r);
  if (!name) return fail(api_error_from_store_error(name.error()));
  return std::move(*name);
}

// ---- handlers

Result<Response, ApiError> create_identity(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call<CreateServiceIdentity>(settings, state, request, kAdminWithStepUp));
  ServiceIdentityRecord r = RUK_TRY(answer_of(core::create_service_identity(
      identities(state), call.principal.user.id, call.organisation_id, call.body.name, call.body.description,
      *settings.clock)));
  return json(201, identity_view(r, r.name));
}

Result<Response, ApiError> list_identities(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  auto listed = core::list_service_identities(identities(state), *state.core.stores.workspace_store,
                                              call.organisation_id);
  if (!listed) return fail(api_error_from_store_error(listed.error()));
  boost::json::array out;
  for (const auto& item : *listed) out.push_back(identity_view(item.record, item.display_name));
  return items(std::move(out));
}

Result<Response, ApiError> get_identity(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  ServiceIdentityRecord r =
      RUK_TRY(answer_of(core::require_service_identity(identities(state), call.organisation_id, path_param(request, "id"))));
  return json(200, identity_view(r, RUK_TRY(shown_name(state, r))));
}

Result<Response, ApiError> update_identity(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call<UpdateServiceIdentity>(settings, state, request, kAdmin));
  ServiceIdentityRecord r = RUK_TRY(answer_of(core::update_service_identity(
      identities(state), call.principal.user.id, call.organisation_id, path_param(request, "id"), call.body.value(),
      work_canceller(settings, state), *settings.clock)));
  // The change is stored: a failed read of the space's name shows the stored name instead.
  auto shown = shown_name(state, r);
  return json(200, identity_view(r, shown ? *shown : r.name));
}

Result<Response, ApiError> delete_identity(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdminWithStepUp));
  core::DeletionHooks hooks;
  hooks.cancel_work = work_canceller(settings, state);
  hooks.leave_spaces = [&](const ServiceIdentityRecord& identity, std::string_view actor) {
    return core::leave_identity_spaces(*state.core.stores.workspace_store, identity, actor, *settings.clock);
  };
  RUK_CHECK(answer_of(core::delete_service_identity(identities(state), call.principal.user.id, call.organisation_id,
                                                    path_param(request, "id"), hooks, *settings.clock)));
  return Response::empty(204);
}

Result<Response, ApiError> list_keys(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  auto keys = RUK_TRY(answer_of(core::list_api_keys(identities(state), call.organisation_id, path_param(request, "id"))));
  const Instant now = settings.clock->now();
  boost::json::array out;
  for (const auto& k : keys) out.push_back(key_view(k, now));
  return items(std::move(out));
}

Result<Response, ApiError> create_key(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call<CreateApiKey>(settings, state, request, kAdminWithStepUp));
  ServiceIdentityRecord identity =
      RUK_TRY(answer_of(core::require_service_identity(identities(state), call.organisation_id, path_param(request, "id"))));
  auto minted = RUK_TRY(answer_of(
      core::create_api_key(identities(state), call.principal.user.id, identity, call.body.value(), *settings.clock)));
  return created_key(minted, settings.clock->now());
}

Result<Response, ApiError> rotate_key(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call<RotateApiKey>(settings, state, request, kAdminWithStepUp));
  ServiceIdentityRecord identity =
      RUK_TRY(answer_of(core::require_service_identity(identities(state), call.organisation_id, path_param(request, "id"))));
  auto minted = RUK_TRY(answer_of(core::rotate_api_key(identities(state), call.principal.user.id, identity,
                                                       path_param(request, "key_id"), call.body.value(),
                                                       *settings.clock)));
  return created_key(minted, settings.clock->now());
}

Result<Response, ApiError> revoke_key(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  RUK_CHECK(answer_of(core::revoke_api_key(identities(state), call.principal.user.id, call.organisation_id,
                                           path_param(request, "id"), path_param(request, "key_id"), *settings.clock)));
  return Response::empty(204);
}

// Asked by the key itself: no organisation in the path, so no gate beyond being a key.
Result<Response, ApiError> describe_key(const KeysRouteSettings&, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  if (!principal.service_identity || principal.service_identity->key_details.empty()) {
    return fail(new_api_error(403, "api_key_required", "only an API key can ask about itself"));
  }
  auto key = core::calling_api_key(identities(state), principal.service_identity->key_details);
  if (!key) return fail(api_error_from_store_error(key.error()));
  if (!*key) return fail(unauthenticated_error());
  ViewWriter w;
  w.field("key_id", (*key)->id).field("name", (*key)->name).field("scopes", scope_names((*key)->scopes));
  w.field("expires_at", (*key)->expires_at).field("service_identity_id", principal.user.id);
  w.field("service_identity_name", principal.user.display_name).field("organisation_id", principal.organisation_id());
  return json(200, w.finish());
}

Result<Response, ApiError> identity_activity(const KeysRouteSettings& settings, const AppState& state,
                                             Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  auto entries = RUK_TRY(answer_of(core::service_identity_activity(
      identities(state), *state.core.stores.audit_store, call.organisation_id, path_param(request, "id"))));
  boost::json::array out;
  for (const auto& a : entries) out.push_back(activity_view(a));
  return items(std::move(out));
}

Result<Response, ApiError> list_spaces(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  auto spaces = RUK_TRY(answer_of(
      core::list_identity_spaces(space_stores(settings, state), call.organisation_id, path_param(request, "id"))));
  boost::json::array out;
  for (const auto& s : spaces) out.push_back(space_view(s));
  return items(std::move(out));
}

Result<Response, ApiError> set_space(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call<SetServiceIdentityWorkspace>(settings, state, request, kAdmin));
  auto space = RUK_TRY(answer_of(core::set_identity_space(space_stores(settings, state), call.principal.user.id,
                                                          call.organisation_id, path_param(request, "id"),
                                                          path_param(request, "space_id"), call.body.role)));
  return json(200, space_view(space));
}

Result<Response, ApiError> remove_space(const KeysRouteSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  RUK_CHECK(answer_of(core::remove_identity_space(space_stores(settings, state), call.principal.user.id,
                                                  call.organisation_id, path_param(request, "id"),
                                                  path_param(request, "space_id"))));
  return Response::empty(204);
}

}  // namespace

std::vector<RouteGroup> service_identity_routes(std::shared_ptr<const KeysRouteSettings> settings) {
  using openapi::bare_answer;
  using openapi::error_answer;
  using openapi::json_answer;
  using openapi::standard_401;
  using openapi::standard_500;
  using openapi::standard_503;
  const std::string base(kBase);
  const std::string one = base + "/{id}";
  auto route = [](std::string method, std::string path, std::string op) {
    auto declaration = declare(std::move(method), std::move(path));
    declaration.id(std::move(op)).tag("service-identities");
    return declaration;
  };
  const auto reading = error_answer(403, "`forbidden`: organisation owners and admins only; `insufficient_scope`");
  const auto changing =
      error_answer(403, "`forbidden`: organisation owners and admins only; `invalid_origin`, `insufficient_scope`");
  const auto confirming = error_answer(
      403, "`forbidden`: organisation owners and admins only; `step_up_required`; `invalid_origin`, `insufficient_scope`");
  const auto no_identity = error_answer(404, "No such organisation or service identity");
  const auto local = error_answer(422, "`unsupported` in the Local organisation");
  const auto local_or_invalid = error_answer(422, "`validation_failed`, `invalid_body`; `unsupported` in the Local organisation");
  return {
      declare("GET", "/v1/api-key")
          .id("getApiKey")
          .tag("api-keys")
          .summary("Describes the calling API key.")
          .description("Its id, scopes and expiry, and the service identity and organisation it acts for. It needs no\n"
                       "scope, so an integration can check its key before it starts work.")
          .responses({standard_503(), json_answer(200, "The calling API key", "ApiKeyInfo"),
                      error_answer(401, "`unauthenticated`: a malformed, unknown, revoked or expired key, or a disabled "
                                        "service identity"),
                      error_answer(403, "`api_key_required`: the caller is signed in as a person"),
                      error_answer(429, "`rate_limited`: the key used up its requests per minute (`Retry-After`)"),
                      standard_500()})
          .handled_by(keys_handler(settings, describe_key)),
      RouteGroup({
          route("GET", base, "listServiceIdentities")
              .summary("The organisation's service identities.")
              .responses({standard_503(), json_answer(200, "The organisation's service identities, by name",
                                                      "ServiceIdentityList"),
                          standard_401(), reading, error_answer(404, "No such organisation"), local, standard_500()})
              .handled_by(keys_handler(settings, list_identities)),
          route("POST", base, "createServiceIdentity")
              .summary("Creates a service identity: a non-person member that integrations act as through API keys.")
              .json_body("CreateServiceIdentity")
              .responses({standard_503(),
                          json_answer(201, "The new service identity: active, with no space access and no keys",
                                      "ServiceIdentity"),
                          standard_401(), confirming, error_answer(404, "No such organisation"),
                          error_answer(409, "`service_identity_limit_reached`"), local_or_invalid, standard_500()})
              .handled_by(keys_handler(settings, create_identity)),
      }),
      RouteGroup({
          route("GET", one, "getServiceIdentity")
              .summary("One service identity.")
              .responses({standard_503(), json_answer(200, "The service identity", "ServiceIdentity"), standard_401(),
                          reading, no_identity, local, standard_500()})
              .handled_by(keys_handler(settings, get_identity)),
          route("PATCH", one, "updateServiceIdentity")
              .summary("Renames, describes, disables or enables a service identity.")
              .description("Disabling stops its keys at once and cancels its running agent turns and code runs.")
              .json_body("UpdateServiceIdentity")
              .brings({"ServiceIdentityState"})
              .responses({standard_503(), json_answer(200, "The service identity as changed", "ServiceIdentity"),
                          standard_401(), changing, no_identity,
                          error_answer(409, "`managed_identity`: a space identity is renamed or described by its "
                                            "space's flows only"),
                          local_or_invalid, standard_500()})
              .handled_by(keys_handler(settings, update_identity)),
          route("DELETE", one, "deleteServiceIdentity")
              .summary("Deletes a service identity for good.")
              .description("Its keys stop working, its running work is cancelled and its space access goes. Audit "
                           "entries keep its id.")
              .responses({standard_503(), bare_answer(204, "Deleted: its keys and its space access are gone"),
                          standard_401(), confirming, no_identity,
                          error_answer(409, "`identity_in_use`: a flow's triggers run as it (`details.trigger_count`); "
                                            "`managed_identity`"),
                          local, standard_500()})
              .handled_by(keys_handler(settings, delete_identity)),
      }),
      route("GET", one + "/spaces", "listServiceIdentitySpaces")
          .summary("The spaces a service identity is a member of.")
          .responses({standard_503(),
                      json_answer(200, "The spaces it can use, with its role in each", "ServiceIdentityWorkspaceList"),
                      standard_401(), reading, no_identity, local, standard_500()})
          .handled_by(keys_handler(settings, list_spaces)),
      RouteGroup({
          route("PUT", one + "/spaces/{space_id}", "setServiceIdentitySpace")
              .summary("Gives a service identity a role in a space, or changes it.")
              .json_body("SetServiceIdentityWorkspace")
              .brings({"WorkspaceRole"})
              .responses({standard_503(),
                          json_answer(200, "The identity's access to the space", "ServiceIdentityWorkspace"),
                          standard_401(), changing, error_answer(404, "No such organisation, service identity or space"),
                          error_answer(409, "`managed_identity`: a space identity belongs to its own space only"),
                          local_or_invalid, standard_500()})
              .handled_by(keys_handler(settings, set_space)),
          route("DELETE", one + "/spaces/{space_id}", "removeServiceIdentitySpace")
              .summary("Removes a service identity from a space.")
              .responses({standard_503(), bare_answer(204, "Removed"), standard_401(), changing,
                          error_answer(404, "No such organisation or service identity, or it has no access to the space"),
                          error_answer(409, "`managed_identity`: a space identity belongs to its own space only"), local,
                          standard_500()})
              .handled_by(keys_handler(settings, remove_space)),
      }),
      route("GET", one + "/activity", "listServiceIdentityActivity")
          .summary("What a service identity did: the audit entries it is the actor of.")
          .responses({standard_503(),
                      json_answer(200, "Its most recent audit entries, newest first, each with the key it used",
                                  "ServiceIdentityActivityList"),
                      standard_401(), reading, no_identity, local, standard_500()})
          .handled_by(keys_handler(settings, identity_activity)),
      RouteGroup({
          route("GET", one + "/api-keys", "listApiKeys")
              .summary("A service identity's API keys.")
              .responses({standard_503(), json_answer(200, "Its keys, newest first, without their secrets", "ApiKeyList"),
                          standard_401(), reading, no_identity, local, standard_500()})
              .handled_by(keys_handler(settings, list_keys)),
          route("POST", one + "/api-keys", "createApiKey")
              .summary("Creates an API key for a service identity. The secret is in this response only.")
              .json_body("CreateApiKey")
              .brings({"ApiScope"})
              .responses({standard_503(),
                          json_answer(201, "The new key with its secret, shown only this once", "CreatedApiKey"),
                          standard_401(), confirming, no_identity,
                          error_answer(409, "`api_key_limit_reached`; `managed_identity`: a space identity has no keys"),
                          local_or_invalid, standard_500()})
              .handled_by(keys_handler(settings, create_key)),
      }),
  };
}

std::vector<RouteGroup> api_key_rotation_routes(std::shared_ptr<const KeysRouteSettings> settings) {
  using openapi::bare_answer;
  using openapi::error_answer;
  using openapi::json_answer;
  using openapi::standard_500;
  using openapi::standard_503;
  const std::string key = std::string(kBase) + "/{id}/api-keys/{key_id}";
  return {
      declare("POST", key + "/rotate")
          .id("rotateApiKey")
          .tag("service-identities")
          .summary("Replaces an API key with a new one of the same name and scopes; the old one keeps working\n"
                   "for the overlap.")
          .json_body("RotateApiKey")
          .responses({json_answer(201, "The new key with its secret, shown only this once; the old key works until "
                                       "`overlap_seconds` have passed",
                                  "CreatedApiKey"),
                      error_answer(401, "`unauthenticated`"),
                      error_answer(403, "`forbidden`: organisation owners and admins only; `step_up_required`; "
                                        "`invalid_origin`, `insufficient_scope`"),
                      error_answer(404, "No such organisation, service identity or key"),
                      error_answer(409, "`api_key_expired`; `managed_identity`"),
                      error_answer(422, "`validation_failed`, `invalid_body`; `unsupported` in the Local organisation"),
                      standard_500(), standard_503()})
          .handled_by(keys_handler(settings, rotate_key)),
      declare("DELETE", key)
          .id("revokeApiKey")
          .tag("service-identities")
          .summary("Revokes an API key.")
          .responses({bare_answer(204, "Revoked: the key stops working with the next request"),
                      error_answer(401, "`unauthenticated`"),
                      error_answer(403, "`forbidden`: organisation owners and admins only; `invalid_origin`, "
                                        "`insufficient_scope`"),
                      error_answer(404, "No such organisation, service identity or key"),
                      error_answer(422, "`unsupported` in the Local organisation"), standard_500(), standard_503()})
          .handled_by(keys_handler(settings, revoke_key)),
  };
}

}  // namespace ruk::api::keys
