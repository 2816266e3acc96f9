#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/sandbox/environment_bodies.hpp"
#include "ruk/api/http/sandbox/sandbox_routes.hpp"
#include "ruk/api/http/vocabulary.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/sandbox/environment_changes.hpp"

namespace ruk::api::sandbox {
namespace {

namespace core = ruk::sandbox;

constexpr std::string_view kCollection = "/v1/organisations/{organisation_id}/sandbox/environments";
constexpr std::string_view kItem = "/v1/organisations/{organisation_id}/sandbox/environments/{name}";

using Handler = Result<Response, ApiError> (*)(const SandboxRouteSettings&, const AppState&, Request&);

api::Handler bound(const std::shared_ptr<const SandboxRouteSettings>& settings, Handler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

std::string path_param(const Request& request, std::string_view name) {
  return std::string(request.path_param(name).value_or(""));
}

core::EnvironmentSettings environment_settings(const SandboxRouteSettings& settings, const AppState& state) {
  return core::EnvironmentSettings{state.config().run_environments, settings.builtins_ready,
                                   settings.organisation_environments, settings.dockerfile_builds,
                                   state.config().local_organisation};
}

core::EnvironmentCaller caller_of(const Principal& principal, const std::string& organisation_id) {
  // A failed admin check is not reported: the caller simply sees what their spaces may use.
  return core::EnvironmentCaller{principal.user.id, require_organisation_admin(principal, organisation_id).has_value()};
}

template <class T>
Result<T, ApiError> answer_of(core::SandboxResult<T> result) {
  if (!result) return fail(api_error_of(result.error()));
  return std::move(*result);
}

Response json_response(std::uint16_t status, const boost::json::object& body) {
  return Response::json(status, ruk::json::write(body));
}

Result<Response, ApiError> list_environments(const SandboxRouteSettings& settings, const AppState& state,
                                             Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  RUK_CHECK(require_path_organisation(principal, organisation_id));
  const core::EnvironmentStores stores{*state.core.stores.sandbox_environment_store, *state.core.stores.workspace_store};
  auto views = RUK_TRY(answer_of(core::list_environments(environment_settings(settings, state), stores,
                                                         caller_of(principal, organisation_id), organisation_id)));
  boost::json::array items;
  for (const auto& view : views) items.emplace_back(environment_json(view));
  return json_response(200, boost::json::object{{"items", std::move(items)}});
}

Result<Response, ApiError> get_environment(const SandboxRouteSettings& settings, const AppState& state,
                                           Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  RUK_CHECK(require_path_organisation(principal, organisation_id));
  const core::EnvironmentStores stores{*state.core.stores.sandbox_environment_store, *state.core.stores.workspace_store};
  auto view = RUK_TRY(answer_of(core::read_environment(environment_settings(settings, state), stores,
                                                      caller_of(principal, organisation_id), organisation_id,
                                                      path_param(request, "name"))));
  return json_response(200, environment_json(view));
}

// The organisation's owners and admins manage its environments; the Local organisation has none.
Result<void, ApiError> require_environment_admin(const AppState& state, const Principal& principal,
                                                 const std::string& organisation_id) {
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  if (state.config().local_organisation) return fail(api_error_of(core::local_organisation_refusal()));
  return {};
}

template <class Body>
Result<Body, ApiError> read_body(Request& request, std::span<const std::string_view> fields,
                                 Result<Body, std::string> (*read)(const boost::json::value&)) {
  auto value = RUK_TRY(read_json_value(request));
  if (value.is_object()) accept_user_facing_field_aliases(value.as_object(), fields);
  auto body = read(value);
  if (!body) return fail(json_type_error(body.error()));
  return std::move(*body);
}

core::NewEnvironment new_environment(CreateSandboxEnvironment body) {
  core::NewEnvironment input;
  input.name = std::move(body.name);
  input.description = std::move(body.description);
  if (auto* image = std::get_if<ImageSourceInput>(&body.source)) {
    core::NewImageSource source{std::move(image->image), std::nullopt};
    if (image->credential)
      source.credential = core::PullCredentialGiven{std::move(image->credential->username),
                                                    std::move(image->credential->password)};
    input.source = std::move(source);
  } else {
    auto& d = std::get<DockerfileSourceInput>(body.source);
    input.source = core::NewDockerfileSource{std::move(d.workspace_id), std::move(d.folder_id),
                                             std::move(d.dockerfile), std::move(d.build_args)};
  }
  input.runs = std::move(body.runs);
  input.workspace_ids = std::move(body.workspace_ids);
  input.build_hosts = std::move(body.build_hosts);
  return input;
}

core::EnvironmentServices services_of(const SandboxRouteSettings& settings, const AppState& state) {
  const auto& stores = state.core.stores;
  core::EnvironmentServices services{environment_settings(settings, state),
                                     *stores.sandbox_environment_store,
                                     *stores.workspace_store,
                                     *stores.file_store,
                                     state.core.token_cipher,
                                     state.core.jobs.get(),
                                     *settings.clock,
                                     settings.build_time_extra,
                                     3,
                                     settings.image_registry};
  return services;
}

Result<Response, ApiError> create_environment(const SandboxRouteSettings& settings, const AppState& state,
                                              Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  auto body = RUK_TRY(read_body(request, create_environment_fields(), read_create_environment));
  RUK_CHECK(require_environment_admin(state, principal, organisation_id));
  if (settings.step_up) RUK_CHECK(settings.step_up(state, principal));
  auto view = RUK_TRY(answer_of(core::create_environment(services_of(settings, state), principal.user.id,
                                                        organisation_id, new_environment(std::move(body)))));
  return json_response(201, environment_json(view));
}

core::EnvironmentUpdate environment_update(UpdateSandboxEnvironment body) {
  core::EnvironmentUpdate update;
  update.name = std::move(body.name);
  update.description = std::move(body.description);
  update.runs = std::move(body.runs);
  update.build_hosts = std::move(body.build_hosts);
  update.workspace_ids = std::move(body.workspace_ids);
  update.pinned_version = body.pinned_version;
  if (body.credential) {
    update.credential.emplace();
    if (auto& given = *body.credential)
      *update.credential = core::PullCredentialGiven{std::move(given->username), std::move(given->password)};
  }
  return update;
}

Result<Response, ApiError> update_environment(const SandboxRouteSettings& settings, const AppState& state,
                                              Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  const std::string name = path_param(request, "name");
  auto body = RUK_TRY(read_body(request, update_environment_fields(), read_update_environment));
  RUK_CHECK(require_environment_admin(state, principal, organisation_id));
  if (settings.step_up) RUK_CHECK(settings.step_up(state, principal));
  auto view = RUK_TRY(answer_of(core::update_environment(services_of(settings, state), principal.user.id,
                                                        organisation_id, name, environment_update(std::move(body)))));
  return json_response(200, environment_json(view));
}

Result<Response, ApiError> delete_environment(const SandboxRouteSettings& settings, const AppState& state,
                                              Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  RUK_CHECK(require_environment_admin(state, principal, organisation_id));
  if (settings.step_up) RUK_CHECK(settings.step_up(state, principal));
  auto deleted = core::delete_environment(services_of(settings, state), principal.user.id, organisation_id,
                                          path_param(request, "name"));
  if (!deleted) return fail(api_error_of(deleted.error()));
  return Response::empty(204);
}

Result<Response, ApiError> start_build(const SandboxRouteSettings& settings, const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  const std::string name = path_param(request, "name");
  RUK_CHECK(require_environment_admin(state, principal, organisation_id));
  if (settings.step_up) RUK_CHECK(settings.step_up(state, principal));
  auto build =
      RUK_TRY(answer_of(core::start_build(services_of(settings, state), principal.user.id, organisation_id, name)));
  return json_response(201, build_json(build, name));
}

Result<Response, ApiError> list_builds(const SandboxRouteSettings& settings, const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  const std::string name = path_param(request, "name");
  RUK_CHECK(require_environment_admin(state, principal, organisation_id));
  auto list = RUK_TRY(answer_of(core::list_builds(services_of(settings, state), organisation_id, name)));
  return json_response(200, build_list_json(list, name));
}

Result<Response, ApiError> build_log(const SandboxRouteSettings&, const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = path_param(request, "organisation_id");
  RUK_CHECK(require_environment_admin(state, principal, organisation_id));
  if (!state.core.files.blobs) return fail(new_api_error(404, "not_found", "build log not found"));
  auto log = RUK_TRY(answer_of(core::read_build_log(*state.core.stores.sandbox_environment_store,
                                                    *state.core.files.blobs, organisation_id,
                                                    path_param(request, "build_id"))));
  Response response;
  response.status = 200;
  response.headers.add("content-type", "text/plain; charset=utf-8");
  response.headers.add("x-content-type-options", "nosniff");
  response.headers.add("cache-control", "private, no-store");
  response.body = Body(std::move(log));
  return response;
}

}  // namespace

std::vector<RouteGroup> sandbox_environment_routes(std::shared_ptr<const SandboxRouteSettings> settings) {
  using openapi::error_answer;
  using openapi::json_answer;
  using openapi::standard_401;
  using openapi::standard_500;
  using openapi::standard_503;
  const std::string collection(kCollection);
  const std::string item(kItem);
  const std::string builds = item + "/builds";
  const std::string log = "/v1/organisations/{organisation_id}/sandbox/builds/{build_id}/log";
  const std::string admin_403 =
      "`forbidden`: sandbox environments are for organisation owners and admins; `step_up_required`; "
      "`invalid_origin`; `insufficient_scope`";
  const std::string read_403 = "`forbidden`: sandbox environments are for organisation owners and admins; "
                               "`insufficient_scope`";
  return {
      RouteGroup({
          declare("GET", collection)
              .id("listSandboxEnvironments")
              .tag("code-runs")
              .summary("The environments sandboxes can start from: the installation's built-in ones and the\n"
                       "organisation's own, each with its status, current version and last build. A pull "
                       "credential\nis never shown, only whether one is stored.")
              .responses({json_answer(200,
                                      "Built-in environments, then the organisation's own by name: all of them for "
                                      "owners and admins, for members those their spaces may use",
                                      "SandboxEnvironmentList"),
                          standard_401(), error_answer(403, "`insufficient_scope`"),
                          error_answer(404, "No such organisation"), standard_500(), standard_503()})
              .handled_by(bound(settings, list_environments)),
          declare("POST", collection)
              .id("createSandboxEnvironment")
              .tag("code-runs")
              .summary("Adds an organisation environment from an image or a Dockerfile in a space folder (owners\n"
                       "and admins, step-up) and queues its first build, which becomes version 1. A pull "
                       "credential is\nstored encrypted and never returned.")
              .json_body("CreateSandboxEnvironment")
              .brings({"EnvironmentSourceInput", "RunRule", "PullCredentialInput"})
              .responses({json_answer(201, "The environment, `importing` or `building` with its first build queued",
                                      "SandboxEnvironment"),
                          standard_401(), error_answer(403, admin_403), error_answer(404, "No such organisation"),
                          error_answer(409,
                                       "`environment_name_taken`: the organisation has an environment of this name; "
                                       "`environments_disabled`: organisation environments, or Dockerfile builds, are "
                                       "off on this installation"),
                          error_answer(422,
                                       "`validation_failed`: the name, description, image reference, credential, "
                                       "Dockerfile path, build arguments, run rules, build hosts, or a space or folder "
                                       "that isn't the organisation's; `environment_name_reserved`: a built-in "
                                       "environment's name; `unsupported` in the Local organisation"),
                          standard_500(), standard_503(),
                          error_answer(503, "`sandbox_unavailable`: no job queue runs builds")})
              .handled_by(bound(settings, create_environment)),
      }),
      RouteGroup({
          declare("GET", item)
              .id("getSandboxEnvironment")
              .tag("code-runs")
              .summary("A built-in or organisation environment by name.")
              .responses({json_answer(200, "The environment", "SandboxEnvironment"), standard_401(),
                          error_answer(403, "`insufficient_scope`"),
                          error_answer(404,
                                       "No such organisation; `environment_not_found`: no environment of this name "
                                       "that the caller's spaces may use"),
                          standard_500(), standard_503()})
              .handled_by(bound(settings, get_environment)),
          declare("PATCH", item)
              .id("updateSandboxEnvironment")
              .tag("code-runs")
              .summary("Renames an organisation environment, or changes its description, run rules, spaces, build\n"
                       "hosts, pinned version or pull credential (owners and admins, step-up). Fields left out "
                       "stay as\nthey are; the source can't change.")
              .json_body("UpdateSandboxEnvironment")
              .brings({"RunRule", "PullCredentialInput"})
              .responses({json_answer(200, "The environment as it is now", "SandboxEnvironment"), standard_401(),
                          error_answer(403, admin_403),
                          error_answer(404, "No such organisation; `environment_not_found`"),
                          error_answer(409,
                                       "`environment_name_taken`: the new name is another environment's; `conflict`: "
                                       "the environment changed or was deleted since it was read; reload it and try "
                                       "again"),
                          error_answer(422,
                                       "`validation_failed`: a field, a version to pin that doesn't exist, a "
                                       "credential for a Dockerfile source, or a space that isn't the organisation's; "
                                       "`environment_name_reserved`: a built-in environment's name; `unsupported` in "
                                       "the Local organisation"),
                          standard_500(), standard_503()})
              .handled_by(bound(settings, update_environment)),
          declare("DELETE", item)
              .id("deleteSandboxEnvironment")
              .tag("code-runs")
              .summary("Deletes an organisation environment (owners and admins, step-up). Sandboxes already "
                       "running\nkeep their image; new ones can't start from it.")
              .responses({openapi::bare_answer(204, "The environment is gone; its images are removed from the "
                                                    "registry shortly"),
                          standard_401(), error_answer(403, admin_403),
                          error_answer(404, "No such organisation; `environment_not_found`"),
                          error_answer(409,
                                       "`conflict`: the environment changed while it was being deleted; reload it "
                                       "and try again"),
                          error_answer(422, "`unsupported` in the Local organisation"), standard_500(),
                          standard_503()})
              .handled_by(bound(settings, delete_environment)),
      }),
      RouteGroup({
          declare("POST", builds)
              .id("startSandboxBuild")
              .tag("code-runs")
              .summary("Rebuilds a Dockerfile source from the folder's current files, or imports an image "
                       "source's\nreference again (owners and admins, step-up).")
              .responses({json_answer(201, "The build, queued; it becomes the next version when it succeeds",
                                      "SandboxBuild"),
                          standard_401(), error_answer(403, admin_403),
                          error_answer(404, "No such organisation; `environment_not_found`"),
                          error_answer(409,
                                       "`build_busy`: the environment has a build queued or running; "
                                       "`environments_disabled`: organisation environments, or Dockerfile builds, are "
                                       "off on this installation"),
                          error_answer(422, "`unsupported` in the Local organisation"), standard_500(),
                          standard_503(), error_answer(503, "`sandbox_unavailable`: no job queue runs builds")})
              .handled_by(bound(settings, start_build)),
          declare("GET", builds)
              .id("listSandboxBuilds")
              .tag("code-runs")
              .summary("An organisation environment's builds and versions (owners and admins).")
              .responses({json_answer(200, "The environment's builds, newest first, and its versions, oldest first",
                                      "SandboxBuildList"),
                          standard_401(), error_answer(403, read_403),
                          error_answer(404, "No such organisation; `environment_not_found`"),
                          error_answer(422, "`unsupported` in the Local organisation"), standard_500(),
                          standard_503()})
              .handled_by(bound(settings, list_builds)),
      }),
      RouteGroup(declare("GET", log)
                     .id("getSandboxBuildLog")
                     .tag("code-runs")
                     .summary("A build's log as plain text, capped at 10 MiB (owners and admins).")
                     .responses({openapi::media_answer(200, "The log", "text/plain", openapi::string_schema()),
                                 standard_401(), error_answer(403, read_403),
                                 error_answer(404, "No such organisation or build, or it wrote no log yet"),
                                 error_answer(422, "`unsupported` in the Local organisation")})
                     .handled_by(bound(settings, build_log))),
  };
}

}  // namespace ruk::api::sandbox
