#include <algorithm>
#include <array>

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/keys/keys_call.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/base/json.hpp"

namespace ruk::api::keys {
namespace {

namespace core = ruk::keys;

constexpr std::string_view kList = "/v1/organisations/{organisation_id}/model-credentials";
constexpr std::string_view kOne = "/v1/organisations/{organisation_id}/model-credentials/{credential_id}";

struct CreateModelCredential {
  std::string name;
  store::ModelCredentialKind kind = store::ModelCredentialKind::anthropic_api_key;
  std::string secret;
  std::optional<std::string> azure_resource;
  bool eu_data_zone = false;
  std::vector<std::string> workspace_ids;
  [[nodiscard]] core::CreateModelCredential value() const {
    return {name, kind, secret, azure_resource, eu_data_zone, workspace_ids};
  }
  static Result<CreateModelCredential, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateModelCredential, name, kind, secret, azure_resource, eu_data_zone, workspace_ids);
constexpr auto json_field_forms(const CreateModelCredential*) {
  return std::tuple{json::field(&CreateModelCredential::eu_data_zone, json::Presence::kDefault),
                    json::field(&CreateModelCredential::workspace_ids, json::Presence::kDefaultOrNull)};
}
RUK_REQUEST_BODY_CODEC(CreateModelCredential);

struct UpdateModelCredential {
  std::optional<std::string> secret;
  std::optional<std::string> azure_resource;
  bool eu_data_zone = false;
  std::vector<std::string> workspace_ids;
  [[nodiscard]] core::UpdateModelCredential value() const { return {secret, azure_resource, eu_data_zone, workspace_ids}; }
  static Result<UpdateModelCredential, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateModelCredential, secret, azure_resource, eu_data_zone, workspace_ids);
constexpr auto json_field_forms(const UpdateModelCredential*) {
  return std::tuple{json::field(&UpdateModelCredential::eu_data_zone, json::Presence::kDefault),
                    json::field(&UpdateModelCredential::workspace_ids, json::Presence::kDefaultOrNull)};
}
RUK_REQUEST_BODY_CODEC(UpdateModelCredential);

boost::json::object credential_view(const core::ModelCredentialRecord& r) {
  ViewWriter w;
  w.field("id", r.id).field("name", r.name).field("kind", core::model_credential_kind_text(r.kind));
  w.field("last4", r.last4).field("azure_resource", r.azure_resource).field("eu_data_zone", r.eu_data_zone);
  w.field("workspace_ids", r.workspace_ids).field("created_at", r.created_at).field("created_by", r.created_by);
  w.field("rotated_at", r.rotated_at).field("rotated_by", r.rotated_by);
  return w.finish();
}

ApiError credential_error(const core::CredentialError& error, std::string_view name = {}) {
  if (const auto* v = std::get_if<core::ValidationFailure>(&error)) return api_error_of(*v);
  if (const auto* s = std::get_if<store::StoreError>(&error)) return api_error_from_store_error(*s);
  if (std::holds_alternative<vault::VaultError>(error)) return internal_error();
  switch (std::get<core::CredentialRefusal>(error)) {
    case core::CredentialRefusal::not_found: return new_api_error(404, "not_found", "model credential not found");
    case core::CredentialRefusal::name_taken:
      return new_api_error(409, "name_taken",
                           "the organisation has a model credential named " + std::string(name) + " already");
    case core::CredentialRefusal::limit_reached:
      return ApiError{422, "validation_failed", "an organisation has at most 100 model credentials", std::nullopt,
                      std::nullopt, {}};
    case core::CredentialRefusal::stale:
      return new_api_error(409, "conflict",
                           "the model credential changed or was deleted while this was saved; reload it and try again");
  }
  return internal_error();
}

constexpr std::string_view kLocalRefusal =
    "the Local organisation calls models with the device owner's own key and has no model credentials";
constexpr Gate kAdmin{Gate::Caller::kAdmin, kLocalRefusal, false};
constexpr Gate kAdminWithStepUp{Gate::Caller::kAdmin, kLocalRefusal, true};

// The credential operations' dependencies; the token cipher seals their keys.
Result<core::ModelCredentialDeps, ApiError> credential_deps(const KeysRouteSettings& settings, const AppState& state) {
  if (!state.core.token_cipher) return fail(internal_error());
  return core::ModelCredentialDeps{*state.core.stores.model_credential_store, settings.import_spaces,
                                   *state.core.token_cipher, *settings.clock};
}

Result<Response, ApiError> list_credentials(const KeysRouteSettings& settings, const AppState& state,
                                            Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdmin));
  auto records = core::list_model_credentials_by_name(*state.core.stores.model_credential_store, call.organisation_id);
  if (!records) return fail(api_error_from_store_error(records.error()));
  boost::json::array items;
  for (const auto& r : *records) items.push_back(credential_view(r));
  return Response::json(200, ruk::json::write(boost::json::object{{"items", std::move(items)}}));
}

Result<Response, ApiError> create_credential(const KeysRouteSettings& settings, const AppState& state,
                                             Request& request) {
  auto call = RUK_TRY(open_call<CreateModelCredential>(settings, state, request, kAdminWithStepUp));
  auto deps = RUK_TRY(credential_deps(settings, state));
  auto created = core::create_model_credential(deps, call.principal.user.id, call.organisation_id, call.body.value());
  if (!created) {
    auto name = core::validate_credential_name(call.body.name);
    return fail(credential_error(created.error(), name ? *name : call.body.name));
  }
  return Response::json(201, ruk::json::write(credential_view(*created)));
}

Result<Response, ApiError> update_credential(const KeysRouteSettings& settings, const AppState& state,
                                             Request& request) {
  auto call = RUK_TRY(open_call<UpdateModelCredential>(settings, state, request, kAdminWithStepUp));
  auto deps = RUK_TRY(credential_deps(settings, state));
  auto updated = core::update_model_credential(deps, call.principal.user.id, call.organisation_id,
                                               path_param(request, "credential_id"), call.body.value());
  if (!updated) return fail(credential_error(updated.error()));
  return Response::json(200, ruk::json::write(credential_view(*updated)));
}

Result<Response, ApiError> delete_credential(const KeysRouteSettings& settings, const AppState& state,
                                             Request& request) {
  auto call = RUK_TRY(open_call(settings, state, request, kAdminWithStepUp));
  auto deps = RUK_TRY(credential_deps(settings, state));
  auto removed = core::delete_model_credential(deps, call.principal.user.id, call.organisation_id,
                                               path_param(request, "credential_id"));
  if (!removed) return fail(credential_error(removed.error()));
  return Response::empty(204);
}

}  // namespace

std::vector<RouteGroup> model_credential_routes(std::shared_ptr<const KeysRouteSettings> settings) {
  using openapi::bare_answer;
  using openapi::error_answer;
  using openapi::json_answer;
  using openapi::standard_401;
  using openapi::standard_500;
  using openapi::standard_503;
  const std::string list(kList);
  const std::string one(kOne);
  const auto managing = error_answer(403, "`forbidden`: model credentials are for organisation owners and admins; "
                                          "`step_up_required`; `invalid_origin`; `insufficient_scope`");
  return {
      RouteGroup({
          declare("GET", list)
              .id("listModelCredentials")
              .tag("agent")
              .summary("The provider keys the organisation brings for its agents' models (owners and admins). Each\n"
                       "shows its last four characters only.")
              .responses({standard_503(),
                          json_answer(200, "The organisation's model credentials by name, never their keys",
                                      "ModelCredentialList"),
                          standard_401(),
                          error_answer(403, "`forbidden`: model credentials are for organisation owners and admins; "
                                            "`insufficient_scope`"),
                          error_answer(404, "No such organisation"),
                          error_answer(422, "`unsupported` in the Local organisation"), standard_500()})
              .handled_by(keys_handler(settings, list_credentials)),
          declare("POST", list)
              .id("createModelCredential")
              .tag("agent")
              .summary("Stores a provider key (owners and admins, step-up), encrypted, for the import spaces it\n"
                       "is granted to. Agents' configurations refer to it by `name`. `eu_data_zone` is the caller's\n"
                       "declaration that an Azure OpenAI resource processes in the EU Data Zone; Ruk can't verify it.")
              .json_body("CreateModelCredential")
              .brings({"ModelCredentialKind"})
              .responses({standard_503(),
                          json_answer(201, "The credential, with the key's last four characters", "ModelCredential"),
                          standard_401(), managing, error_answer(404, "No such organisation"),
                          error_answer(409, "`name_taken`: another credential of the organisation has this name"),
                          error_answer(422, "`validation_failed`: the name, the key, the Azure fields for the kind, or a "
                                            "space that isn't one of the organisation's import spaces; `unsupported` "
                                            "in the Local organisation"),
                          standard_500()})
              .handled_by(keys_handler(settings, create_credential)),
      }),
      RouteGroup({
          declare("PUT", one)
              .id("updateModelCredential")
              .tag("agent")
              .summary("Changes a credential's grants and Azure fields, and with `secret` rotates its key (owners and\n"
                       "admins, step-up). Its name and kind never change.")
              .json_body("UpdateModelCredential")
              .responses({standard_503(), json_answer(200, "The credential as it is now", "ModelCredential"),
                          standard_401(), managing, error_answer(404, "No such organisation or credential"),
                          error_answer(409, "`conflict`: the credential changed or was deleted since it was read; "
                                            "reload it and try again"),
                          error_answer(422, "`validation_failed`: the key, the Azure fields for the kind, or a newly "
                                            "granted space that isn't one of the organisation's import spaces (grants "
                                            "to spaces that stopped being import spaces are dropped); `unsupported` in "
                                            "the Local organisation"),
                          standard_500()})
              .handled_by(keys_handler(settings, update_credential)),
          declare("DELETE", one)
              .id("deleteModelCredential")
              .tag("agent")
              .summary("Deletes a credential (owners and admins, step-up). Agents configured with its name can't use\n"
                       "it any more; the key stays valid at the provider until it is revoked there.")
              .responses({standard_503(), bare_answer(204, "The credential and its encrypted key are gone"),
                          standard_401(), managing, error_answer(404, "No such organisation or credential"),
                          error_answer(409, "`conflict`: the credential changed while it was being deleted; reload it "
                                            "and try again"),
                          error_answer(422, "`unsupported` in the Local organisation"), standard_500()})
              .handled_by(keys_handler(settings, delete_credential)),
      }),
  };
}

}  // namespace ruk::api::keys
