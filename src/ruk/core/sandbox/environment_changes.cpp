#include "ruk/core/sandbox/environment_changes.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <boost/json/object.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/events/payload.hpp"
#include "ruk/core/events/payload_messages.hpp"
#include "ruk/events/v1/apps.pb.h"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/sandbox/environment_checks.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::sandbox {
namespace {

// Binds both seals of a credential to its organisation and environment.
constexpr std::string_view kCredentialLabel = "ruk-sandbox-pull-credential:";

constexpr std::chrono::seconds kBuildTimeLimit{5400};

bool is_active_space(const store::WorkspaceRecord& space) {
  return space.status == store::WorkspaceStatus::kActive && !space.archived_at && !space.deletion;
}

events::PayloadMessage<events::PayloadKind::sandbox_environment_created> change_payload(
    const store::SandboxEnvironmentRecord& record, std::string_view previous_name, bool credential_changed) {
  events::PayloadMessage<events::PayloadKind::sandbox_environment_created> m;
  m.set_environment_id(record.id);
  m.set_name(record.name);
  m.set_previous_name(std::string(previous_name));
  if (const auto* image = std::get_if<store::ImageSource>(&record.source)) {
    m.set_source_type("image");
    m.set_image(image->image);
  } else {
    const auto& dockerfile = std::get<store::DockerfileSource>(record.source);
    m.set_source_type("dockerfile");
    m.set_workspace_id(dockerfile.workspace_id);
    m.set_folder_id(dockerfile.folder_id);
  }
  if (record.workspace_ids)
    for (const auto& id : *record.workspace_ids) m.add_workspace_ids(id);
  m.set_all_workspaces(!record.workspace_ids);
  for (const auto& host : record.build_hosts) m.add_build_hosts(host);
  m.set_pinned_version(record.pinned_version.value_or(0));
  m.set_credential_changed(credential_changed);
  return m;
}

events::PayloadMessage<events::PayloadKind::sandbox_environment_build_finished> build_payload(
    std::string_view name, const store::SandboxBuildRecord& build) {
  events::PayloadMessage<events::PayloadKind::sandbox_environment_build_finished> m;
  m.set_environment_id(build.environment_id);
  m.set_name(std::string(name));
  m.set_build_id(build.id);
  m.set_version(build.version);
  m.set_status(std::string(store::to_text(build.status)));
  m.set_error_code(build.error ? build.error->code : std::string());
  m.set_requested_by(build.requested_by);
  return m;
}

SandboxResult<void> require_folder(store::FileStore& files, const std::string& organisation_id,
                                   const std::string& workspace_id, const std::string& folder_id) {
  if (folder_id == "root") return {};
  auto folder = RUK_TRY(from_store(files.get_folder(organisation_id, workspace_id, folder_id)));
  if (!folder || folder->status != store::FileStatus::kActive)
    return fail(SandboxError::invalid("source.folder_id", "not_a_folder", "folder_id isn't a folder of the space"));
  return {};
}

SandboxResult<store::EnvironmentSourceRecord> checked_source(const EnvironmentServices& services,
                                                             const std::string& organisation_id,
                                                             const std::string& environment_id,
                                                             std::variant<NewImageSource, NewDockerfileSource> source) {
  if (auto* given = std::get_if<NewDockerfileSource>(&source)) {
    if (!services.settings.dockerfile_builds)
      return fail(SandboxError::refused(409, "environments_disabled",
                                        "Dockerfile builds are off on this installation; import an image instead"));
    store::DockerfileSource out;
    out.dockerfile = RUK_TRY(validate_dockerfile_path(given->dockerfile));
    out.build_args = RUK_TRY(validate_build_args(given->build_args));
    auto space = RUK_TRY(from_store(services.workspaces.get_workspace(organisation_id, given->workspace_id)));
    if (!space || !is_active_space(*space))
      return fail(SandboxError::invalid("source.workspace_id", "not_a_workspace",
                                        "workspace_id isn't an active space of the organisation"));
    RUK_CHECK(require_folder(services.files, organisation_id, given->workspace_id, given->folder_id));
    out.workspace_id = std::move(given->workspace_id);
    out.folder_id = std::move(given->folder_id);
    return store::EnvironmentSourceRecord{std::move(out)};
  }
  auto& given = std::get<NewImageSource>(source);
  store::ImageSource out;
  out.image = RUK_TRY(normalise_image_reference(given.image));
  if (given.credential) {
    if (!services.sealing_key) return fail(SandboxError::internal("no installation key to seal a pull credential"));
    auto sealed = seal_pull_credential(*services.sealing_key, organisation_id, environment_id, *given.credential);
    if (!sealed) return fail(prefix_source_field(std::move(sealed).error()));
    out.credential = std::move(*sealed);
  }
  return store::EnvironmentSourceRecord{std::move(out)};
}

// Fails the build whose job could not be queued, so that the environment does not stay busy.
void fail_unqueued_build(const EnvironmentServices& services, const std::string& name, store::SandboxBuildRecord build,
                         const std::string& caller_id) {
  build.status = store::SandboxBuildStatus::kFailed;
  build.error = store::BuildError{"enqueue_failed", "the build couldn't be queued"};
  build.finished_at = services.clock.now().truncated_to_millis();
  const store::OutboxEvent event = events::build_event_envelope_at(
      caller_id, build.organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::sandbox_environment_build_finished>(build_payload(name, build)),
      *build.finished_at);
  for (int attempt = 1; attempt <= services.enqueue_failure_writes; ++attempt) {
    auto written = services.environments.put_build(build, std::span(&event, 1));
    if (written) return;
    spdlog::warn("writing the unqueued build {} as failed (attempt {}): {}", build.id, attempt,
                 written.error().message());
  }
  spdlog::error("the build {} of environment {} could not be queued nor written as failed", build.id,
                build.environment_id);
}

SandboxResult<void> queue_build(const EnvironmentServices& services, const std::string& name,
                                const store::SandboxBuildRecord& build) {
  boost::json::object payload;
  payload["organisation_id"] = build.organisation_id;
  payload["environment_id"] = build.environment_id;
  payload["build_id"] = build.id;
  payload["version"] = build.version;
  payload["principal_id"] = build.requested_by;
  jobs::EnqueueOptions options;
  options.id = build.id;
  options.organisation_id = build.organisation_id;
  options.created_by = build.requested_by;
  options.resource_id = build.environment_id;
  options.timeout = saturating_nanos(kBuildTimeLimit + services.build_time_extra);
  auto queued = jobs::enqueue_job(*services.jobs, kBuildJobKind, std::move(payload), options);
  if (queued) return {};
  spdlog::error("the build {} couldn't be queued: {}", build.id, queued.error().message);
  fail_unqueued_build(services, name, build, build.requested_by);
  return fail(SandboxError::internal("the build couldn't be queued"));
}

}  // namespace

SandboxResult<std::optional<std::vector<std::string>>> check_environment_workspaces(
    store::WorkspaceStore& workspaces, const std::string& organisation_id,
    const std::optional<std::vector<std::string>>& workspace_ids) {
  if (!workspace_ids) return std::optional<std::vector<std::string>>{};
  const auto spaces = RUK_TRY(from_store(workspaces.list_workspaces(organisation_id)));
  std::set<std::string, std::less<>> active;
  for (const auto& space : spaces)
    if (is_active_space(space)) active.insert(space.id);
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const auto& id : *workspace_ids) {
    if (!active.contains(id))
      return fail(SandboxError::invalid("workspace_ids", "not_a_workspace",
                                        quoted(id) + " isn't an active space of the organisation"));
    if (seen.insert(id).second) out.push_back(id);
  }
  return std::optional(std::move(out));
}

SandboxResult<store::SealedPullCredential> seal_pull_credential(const vault::AesGcmKey& installation_key,
                                                                const std::string& organisation_id,
                                                                const std::string& environment_id,
                                                                const PullCredentialGiven& credential) {
  auto checked = RUK_TRY(check_pull_credential(credential.username, credential.password));
  const std::string label = std::string(kCredentialLabel) + organisation_id + ":" + environment_id;
  const auto fresh = random_bytes_32();
  const std::string fresh_bytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
  auto fresh_key = vault::AesGcmKey::from_bytes(fresh_bytes);
  if (!fresh_key) return fail(SandboxError::internal("a fresh credential key could not be set up"));
  auto sealed_key = vault::seal_secret(installation_key, fresh_bytes, label);
  auto sealed_password = vault::seal_secret(*fresh_key, checked.password, label);
  if (!sealed_key || !sealed_password) return fail(SandboxError::internal("a pull credential could not be sealed"));
  return store::SealedPullCredential{std::move(checked.username), std::move(*sealed_key),
                                     std::move(*sealed_password)};
}

store::SandboxBuildRecord new_build_record(const store::SandboxEnvironmentRecord& environment, std::uint32_t version,
                                           const std::string& caller_id, Instant now) {
  store::SandboxBuildRecord build;
  build.organisation_id = environment.organisation_id;
  build.environment_id = environment.id;
  build.id = new_uuid_v7_string();
  build.requested_by = caller_id;
  build.job_id = build.id;
  build.created_at = now;
  build.version = version;
  build.status = store::SandboxBuildStatus::kQueued;
  return build;
}

SandboxResult<EnvironmentView> create_environment(const EnvironmentServices& services, const std::string& caller_id,
                                                  const std::string& organisation_id, NewEnvironment input) {
  if (!services.settings.organisation_environments)
    return fail(SandboxError::refused(409, "environments_disabled",
                                      "organisation sandbox environments are off on this installation"));
  store::SandboxEnvironmentRecord record;
  record.name = RUK_TRY(validate_environment_name(services.settings.builtins, input.name));
  record.description = RUK_TRY(validate_environment_description(input.description));
  record.runs = RUK_TRY(validate_run_rules(input.runs));
  record.build_hosts = RUK_TRY(validate_build_hosts(input.build_hosts));
  record.workspace_ids = RUK_TRY(check_environment_workspaces(services.workspaces, organisation_id, input.workspace_ids));
  record.id = new_uuid_v7_string();
  record.organisation_id = organisation_id;
  record.source = RUK_TRY(checked_source(services, organisation_id, record.id, std::move(input.source)));
  if (services.jobs == nullptr) return fail(sandbox_unavailable_error("the job queue isn't configured"));

  const Instant now = services.clock.now().truncated_to_millis();
  record.created_by = record.updated_by = caller_id;
  record.created_at = record.updated_at = now;
  const store::SandboxBuildRecord build = new_build_record(record, 1, caller_id, now);
  const auto* image = std::get_if<store::ImageSource>(&record.source);
  const bool with_credential = image != nullptr && image->credential.has_value();
  const store::OutboxEvent event = events::build_event_envelope_at(
      caller_id, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::sandbox_environment_created>(change_payload(record, "", with_credential)),
      now);
  switch (RUK_TRY(from_store(services.environments.create_environment(record, build, std::span(&event, 1))))) {
    case store::SandboxEnvironmentWrite::kWritten: break;
    case store::SandboxEnvironmentWrite::kNameTaken: return fail(environment_name_taken_error(record.name));
    case store::SandboxEnvironmentWrite::kConflict: return fail(environment_changed_error());
  }
  RUK_CHECK(queue_build(services, record.name, build));
  return environment_view(services.environments, record);
}

namespace {

SandboxResult<store::SandboxEnvironmentRecord> stored_environment(const EnvironmentServices& services,
                                                                  const std::string& organisation_id,
                                                                  std::string_view name) {
  auto record =
      RUK_TRY(from_store(services.environments.get_environment_by_name(organisation_id, std::string(name))));
  if (!record || record->name != name) return fail(environment_not_found_error(name));
  return std::move(*record);
}

}  // namespace

std::string environment_repository(std::string_view registry, std::string_view organisation_id,
                                   std::string_view environment_id) {
  while (!registry.empty() && registry.back() == '/') registry.remove_suffix(1);
  std::string out;
  if (!registry.empty()) {
    out = std::string(registry);
    out += '/';
  }
  out += organisation_id;
  out += '/';
  out += environment_id;
  return out;
}

SandboxResult<EnvironmentView> update_environment(const EnvironmentServices& services, const std::string& caller_id,
                                                  const std::string& organisation_id, std::string_view name,
                                                  EnvironmentUpdate update) {
  const store::SandboxEnvironmentRecord read = RUK_TRY(stored_environment(services, organisation_id, name));
  store::SandboxEnvironmentRecord record = read;
  if (update.name) record.name = RUK_TRY(validate_environment_name(services.settings.builtins, *update.name));
  if (update.description) record.description = RUK_TRY(validate_environment_description(*update.description));
  if (update.runs) record.runs = RUK_TRY(validate_run_rules(*update.runs));
  if (update.build_hosts) record.build_hosts = RUK_TRY(validate_build_hosts(*update.build_hosts));
  if (update.workspace_ids)
    record.workspace_ids = RUK_TRY(check_environment_workspaces(services.workspaces, organisation_id, *update.workspace_ids));
  if (update.pinned_version) {
    record.pinned_version.reset();
    if (const auto& pin = *update.pinned_version) {
      const auto versions =
          RUK_TRY(from_store(services.environments.list_environment_versions(organisation_id, record.id)));
      const bool known = std::any_of(versions.begin(), versions.end(), [&](const auto& v) { return v.version == *pin; });
      if (!known)
        return fail(SandboxError::invalid("pinned_version", "no_such_version",
                                          "the environment has no version " + std::to_string(*pin)));
      record.pinned_version = *pin;
    }
  }
  if (update.credential) {
    auto* image = std::get_if<store::ImageSource>(&record.source);
    if (image == nullptr)
      return fail(SandboxError::invalid("credential", "image_only", "only an image source has a pull credential"));
    image->credential.reset();
    if (const auto& given = *update.credential) {
      if (!services.sealing_key) return fail(SandboxError::internal("no installation key to seal a pull credential"));
      image->credential = RUK_TRY(seal_pull_credential(*services.sealing_key, organisation_id, record.id, *given));
    }
  }
  record.updated_by = caller_id;
  record.updated_at =
      std::max(services.clock.now().truncated_to_millis(), read.updated_at.plus(std::chrono::milliseconds{1}));

  auto payload = change_payload(record, record.name != read.name ? read.name : std::string(), update.credential.has_value());
  const store::OutboxEvent event = events::build_event_envelope_at(
      caller_id, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::sandbox_environment_updated>(std::move(payload)), record.updated_at);
  switch (RUK_TRY(from_store(services.environments.update_environment(record, read.updated_at, std::span(&event, 1))))) {
    case store::SandboxEnvironmentWrite::kWritten: break;
    case store::SandboxEnvironmentWrite::kNameTaken: return fail(environment_name_taken_error(record.name));
    case store::SandboxEnvironmentWrite::kConflict: return fail(environment_changed_error());
  }
  return environment_view(services.environments, record);
}

SandboxResult<void> delete_environment(const EnvironmentServices& services, const std::string& caller_id,
                                       const std::string& organisation_id, std::string_view name) {
  const store::SandboxEnvironmentRecord read = RUK_TRY(stored_environment(services, organisation_id, name));
  const Instant now = services.clock.now().truncated_to_millis();
  const store::ImageRemovalRecord removal{organisation_id, read.id,
                                          environment_repository(services.image_registry, organisation_id, read.id),
                                          now};
  const store::OutboxEvent event = events::build_event_envelope_at(
      caller_id, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::sandbox_environment_deleted>(change_payload(read, "", false)), now);
  switch (RUK_TRY(from_store(services.environments.delete_environment(read, removal, std::span(&event, 1))))) {
    case store::SandboxEnvironmentWrite::kWritten: return {};
    case store::SandboxEnvironmentWrite::kNameTaken:
    case store::SandboxEnvironmentWrite::kConflict: return fail(environment_changed_error());
  }
  return {};
}

SandboxResult<std::uint32_t> next_build_version(const std::vector<store::SandboxBuildRecord>& builds) {
  std::uint32_t highest = 0;
  for (const auto& build : builds) highest = std::max(highest, build.version);
  if (highest == std::numeric_limits<std::uint32_t>::max())
    return fail(SandboxError::internal("the environment has no version number left"));
  return highest + 1;
}

SandboxResult<store::SandboxBuildRecord> start_build(const EnvironmentServices& services, const std::string& caller_id,
                                                     const std::string& organisation_id, std::string_view name) {
  if (!services.settings.organisation_environments)
    return fail(SandboxError::refused(409, "environments_disabled",
                                      "organisation sandbox environments are off on this installation"));
  const store::SandboxEnvironmentRecord environment = RUK_TRY(stored_environment(services, organisation_id, name));
  if (std::holds_alternative<store::DockerfileSource>(environment.source) && !services.settings.dockerfile_builds)
    return fail(SandboxError::refused(409, "environments_disabled",
                                      "Dockerfile builds are off on this installation; import an image instead"));
  if (services.jobs == nullptr) return fail(sandbox_unavailable_error("the job queue isn't configured"));
  const auto builds =
      RUK_TRY(from_store(services.environments.list_environment_builds(organisation_id, environment.id)));
  const std::uint32_t version = RUK_TRY(next_build_version(builds));
  const Instant now = services.clock.now().truncated_to_millis();
  const store::SandboxBuildRecord build = new_build_record(environment, version, caller_id, now);
  const store::OutboxEvent event = events::build_event_envelope_at(
      caller_id, organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::sandbox_environment_build_requested>(build_payload(name, build)), now);
  if (RUK_TRY(from_store(services.environments.start_build(build, std::span(&event, 1)))))
    return fail(SandboxError::refused(409, "build_busy", "the environment has a build queued or running already"));
  RUK_CHECK(queue_build(services, std::string(name), build));
  return build;
}

SandboxResult<BuildList> list_builds(const EnvironmentServices& services, const std::string& organisation_id,
                                     std::string_view name) {
  const store::SandboxEnvironmentRecord environment = RUK_TRY(stored_environment(services, organisation_id, name));
  BuildList list;
  list.builds = RUK_TRY(from_store(services.environments.list_environment_builds(organisation_id, environment.id)));
  list.versions = RUK_TRY(from_store(services.environments.list_environment_versions(organisation_id, environment.id)));
  return list;
}

SandboxResult<store::SandboxBuildRecord> read_build(store::SandboxEnvironmentStore& environments,
                                                    const std::string& organisation_id, const std::string& build_id) {
  auto build = RUK_TRY(from_store(environments.get_build(organisation_id, build_id)));
  if (!build) return fail(SandboxError::refused(404, "not_found", "build not found"));
  return std::move(*build);
}

SandboxResult<std::string> read_build_log(store::SandboxEnvironmentStore& environments, blob::BlobStore& blobs,
                                          const std::string& organisation_id, const std::string& build_id) {
  const store::SandboxBuildRecord build = RUK_TRY(read_build(environments, organisation_id, build_id));
  const SandboxError missing = SandboxError::refused(404, "not_found", "build log not found");
  if (!build.log_key) return fail(missing);
  auto read = blobs.get_blob_range(*build.log_key, std::nullopt);
  if (!read || !read->body) return fail(missing);
  auto text = blob::read_blob_prefix(*read->body, std::numeric_limits<std::uint64_t>::max());
  if (!text) return fail(missing);
  return std::move(*text);
}

}  // namespace ruk::sandbox
