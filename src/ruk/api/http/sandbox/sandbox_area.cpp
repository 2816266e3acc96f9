#include <boost/json.hpp>
#include <spdlog/spdlog.h>

#include "ruk/api/http/sandbox/sandbox_routes.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"

namespace ruk::api::sandbox {

namespace core = ruk::sandbox;

ApiError api_error_of(const core::SandboxError& error) {
  if (const auto* refusal = error.as<core::Refusal>()) {
    ApiError e = new_api_error(refusal->status, refusal->code, refusal->message);
    e.field = refusal->field;
    e.reason = refusal->reason;
    if (refusal->details) e.details = boost::json::value(*refusal->details);
    return e;
  }
  if (const auto* s = error.as<store::StoreError>()) return api_error_from_store_error(*s);
  spdlog::error("sandbox: {}", error.message());
  return internal_error();
}

namespace {

boost::json::array rules_json(const std::vector<core::RunRule>& rules) {
  boost::json::array out;
  for (const auto& rule : rules) {
    ViewWriter w;
    w.field("match", rule.match).field("command", rule.command);
    out.emplace_back(w.finish());
  }
  return out;
}

boost::json::object source_json(const store::EnvironmentSourceRecord& source) {
  ViewWriter w;
  if (const auto* image = std::get_if<store::ImageSource>(&source)) {
    w.field("type", "image").field("image", image->image).field("has_credential", image->credential.has_value());
  } else {
    const auto& d = std::get<store::DockerfileSource>(source);
    boost::json::object args;
    for (const auto& [name, value] : d.build_args) args[name] = value;
    w.field("type", "dockerfile")
        .field("workspace_id", d.workspace_id)
        .field("folder_id", d.folder_id)
        .field("dockerfile", d.dockerfile)
        .field("build_args", std::move(args));
  }
  return w.finish();
}

boost::json::value version_json(const std::optional<store::EnvironmentVersionRecord>& version) {
  if (!version) return nullptr;
  ViewWriter w;
  w.field("version", version->version)
      .field("digest", version->digest)
      .field("size_bytes", version->size_bytes)
      .field("created_at", version->created_at);
  return w.finish();
}

}  // namespace

boost::json::object build_json(const store::SandboxBuildRecord& build, std::string_view environment) {
  boost::json::value error = nullptr;
  if (build.error) error = boost::json::object{{"code", build.error->code}, {"message", build.error->message}};
  boost::json::value snapshot = nullptr;
  if (build.source_snapshot) {
    boost::json::array files;
    for (const auto& f : build.source_snapshot->files) {
      ViewWriter file;
      file.field("path", f.path).field("file_id", f.file_id).field("version_id", f.version_id).field("sha256", f.sha256);
      files.emplace_back(file.finish());
    }
    ViewWriter s;
    s.field("content_hash", build.source_snapshot->content_hash).field("files", std::move(files));
    snapshot = s.finish();
  }
  ViewWriter w;
  w.field("id", build.id)
      .field("environment", environment)
      .field("version", build.version)
      .field("status", store::to_text(build.status))
      .field("error", std::move(error))
      .field("source_snapshot", std::move(snapshot))
      .field("created_at", build.created_at)
      .field("started_at", build.started_at)
      .field("finished_at", build.finished_at);
  return w.finish();
}

boost::json::object build_list_json(const core::BuildList& list, std::string_view environment) {
  boost::json::array builds;
  for (const auto& build : list.builds) builds.emplace_back(build_json(build, environment));
  boost::json::array versions;
  for (const auto& version : list.versions) versions.push_back(version_json(version));
  ViewWriter w;
  w.field("builds", std::move(builds)).field("versions", std::move(versions));
  return w.finish();
}

boost::json::object environment_json(const core::EnvironmentView& view) {
  boost::json::value spaces = nullptr;
  if (view.workspace_ids) {
    boost::json::array ids;
    for (const auto& id : *view.workspace_ids) ids.emplace_back(id);
    spaces = std::move(ids);
  }
  boost::json::value last_build = nullptr;
  if (view.last_build) last_build = build_json(*view.last_build, view.name);
  boost::json::value pinned = nullptr;
  if (view.pinned_version) pinned = *view.pinned_version;
  ViewWriter w;
  w.field("name", view.name)
      .field("kind", core::kind_text(view.kind))
      .field("description", view.description)
      .field("status", core::status_text(view.status));
  if (view.source) w.field("source", source_json(*view.source));
  w.field("runs", rules_json(view.runs))
      .field("workspace_ids", std::move(spaces))
      .field("build_hosts", view.build_hosts)
      .field("current_version", version_json(view.current_version))
      .field("pinned_version", std::move(pinned))
      .field("last_build", std::move(last_build))
      .field("created_at", view.created_at)
      .field("updated_at", view.updated_at);
  return w.finish();
}

}  // namespace ruk::api::sandbox
