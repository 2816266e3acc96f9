#include "ruk/core/files/checks/check_config.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/files/checks/problem_hints.hpp"
#include "ruk/core/files/content.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

namespace {

using Positions = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint64_t kVersionPage = 200;

FileProblem problem(std::string path, Severity severity, std::string code, std::string message) {
  FileProblem p;
  p.path = std::move(path);
  p.severity = severity;
  p.code = std::move(code);
  p.message = std::move(message);
  return p;
}

// The path's own recorded position, else its nearest parent's.
void push_located_problem(std::vector<FileProblem>& problems, const Positions& positions, FileProblem p) {
  std::string path = p.path;
  while (!path.empty()) {
    if (auto found = positions.find(path); found != positions.end()) {
      p.line = found->second.first;
      p.column = found->second.second;
      break;
    }
    const auto cut = path.find_last_of(".[");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut);
  }
  problems.push_back(std::move(p));
}

// The first live collection of the name; "tasks" is the built-in one unless the space has its own.
std::optional<CollectionEntry> find_collection(const std::vector<CollectionEntry>& entries, const std::string& name) {
  std::optional<CollectionEntry> built_in;
  for (const auto& entry : entries) {
    if (entry.name != name) continue;
    if (entry.built_in) {
      built_in = entry;
      continue;
    }
    return entry;
  }
  if (built_in) return built_in;
  if (name == "tasks") return CollectionEntry{"tasks", "", true, false, true};
  return std::nullopt;
}

struct TextContext {
  const ConfigChecks& checks;
  const SpaceAccess& access;
  const Caller& caller;
  std::optional<std::string> file_id;  // the file checked, when it is saved
};

FileResult<std::vector<FileProblem>> board_problems(const TextContext& ctx, const std::string& text) {
  auto read = ctx.checks.readers->read_board_file(text);
  if (!read) return problems_from_issues(read.error());
  std::vector<FileProblem> problems;
  if (!ctx.checks.files->settings.collections_enabled) return problems;
  const auto positions = ctx.checks.readers->yaml_positions(text);
  const auto entries = RUK_TRY(ctx.checks.readers->list_collections(ctx.access));
  auto collection = find_collection(entries, read->collection);
  if (!collection) {
    push_located_problem(problems, positions,
                         problem("collection", Severity::kError, "collection_missing",
                                 fmt::format("no collection `{}` in this space", read->collection)));
    return problems;
  }
  if (collection->file_trashed)
    push_located_problem(problems, positions,
                         problem("collection", Severity::kWarning, "collection_detached",
                                 fmt::format("the file of the collection `{}` is in the trash", read->collection)));
  for (auto& p : problems_from_issues(ctx.checks.readers->check_board_against_collection(text, *collection)))
    push_located_problem(problems, positions, std::move(p));
  return problems;
}

FileResult<std::vector<FileProblem>> dashboard_problems(const TextContext& ctx, const std::string& text) {
  auto read = ctx.checks.readers->read_dashboard_file(text);
  if (!read) return problems_from_issues(read.error());
  std::vector<FileProblem> problems;
  const auto positions = ctx.checks.readers->yaml_positions(text);
  if (read->refreshed_by) {
    auto flow = RUK_TRY(ctx.checks.readers->resolve_file_reference(ctx.access, *read->refreshed_by));
    if (!flow || !is_flow_file_name(flow->name))
      push_located_problem(problems, positions,
                           problem("refreshed_by", Severity::kError, "reference_missing",
                                   fmt::format("no flow file {} in this space", *read->refreshed_by)));
  }
  auto sources = read->sources;
  std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<DashboardSource> readable;
  std::optional<std::vector<CollectionEntry>> entries;
  for (const auto& source : sources) {
    if (source.collection) {
      if (!ctx.checks.files->settings.collections_enabled) continue;
      if (!entries) entries = RUK_TRY(ctx.checks.readers->list_collections(ctx.access));
      const std::string at = fmt::format("sources.{}.collection", source.name);
      auto collection = find_collection(*entries, *source.collection);
      if (!collection) {
        push_located_problem(problems, positions,
                             problem(at, Severity::kError, "collection_missing",
                                     fmt::format("no collection `{}` in this space", *source.collection)));
        continue;
      }
      if (collection->file_trashed)
        push_located_problem(problems, positions,
                             problem(at, Severity::kWarning, "collection_detached",
                                     fmt::format("the file of the collection `{}` is in the trash", *source.collection)));
      readable.push_back(source);
    } else if (source.file) {
      auto file = RUK_TRY(ctx.checks.readers->resolve_file_reference(ctx.access, *source.file));
      if (!file) {
        push_located_problem(problems, positions,
                             problem(fmt::format("sources.{}.file", source.name), Severity::kError, "source_missing",
                                     fmt::format("no file `{}` in this space", *source.file)));
        continue;
      }
      readable.push_back(source);
    }
  }
  for (auto& p : problems_from_issues(RUK_TRY(ctx.checks.readers->check_dashboard_sources(ctx.access, text, readable))))
    push_located_problem(problems, positions, std::move(p));
  return problems;
}

FileResult<std::vector<FileProblem>> collection_problems(const TextContext& ctx, const std::string& text) {
  auto read = ctx.checks.readers->read_collection_file(text);
  if (!read) return problems_from_issues(read.error());
  std::vector<FileProblem> problems;
  if (!ctx.checks.files->settings.collections_enabled) return problems;
  const auto positions = ctx.checks.readers->yaml_positions(text);
  const auto entries = RUK_TRY(ctx.checks.readers->list_collections(ctx.access));
  const std::string& looked_up = read->extends ? *read->extends : read->name;
  std::optional<CollectionEntry> own;
  for (const auto& entry : entries) {
    if (entry.built_in || entry.name != looked_up) continue;
    if (ctx.file_id && entry.file_id == *ctx.file_id) {
      own = entry;
      continue;
    }
    if (read->extends) {
      push_located_problem(problems, positions,
                           problem("extends", Severity::kError, "extension_exists",
                                   fmt::format("another file of this space already extends `{}`", looked_up)));
    } else {
      push_located_problem(problems, positions,
                           problem("name", Severity::kError, "collection_name_taken",
                                   fmt::format("another collection of this space is named `{}`", looked_up)));
    }
    break;
  }
  for (const auto& [key, file_id] : read->file_defaults) {
    auto file = RUK_TRY(from_store(ctx.checks.files->files().get_file(ctx.access.space.organisation_id,
                                                                      ctx.access.space.id, file_id)));
    if (!file || file->status != store::FileStatus::kActive)
      push_located_problem(problems, positions,
                           problem(fmt::format("fields.{}.default", key), Severity::kError, "file_missing",
                                   fmt::format("no file with the id `{}` in this space", file_id)));
  }
  if (own && own->applied) {
    const auto changes = RUK_TRY(ctx.checks.readers->changes_needing_confirmation(ctx.access, *own, text));
    if (!changes.empty()) {
      std::string joined;
      for (const auto& c : changes) joined += (joined.empty() ? "" : "; ") + c;
      problems.push_back(problem("", Severity::kWarning, "needs_confirmation",
                                 fmt::format("applying this version waits for a space admin, as it {}", joined)));
    }
  }
  return problems;
}

FileResult<std::vector<FileProblem>> flow_problems(const TextContext& ctx, const std::string& text) {
  if (!ctx.checks.files->settings.flows_enabled) return problems_from_issues(ctx.checks.readers->read_flow_file(text));
  auto report = RUK_TRY(ctx.checks.readers->check_flow_file(ctx.access, ctx.caller, text));
  auto problems = problems_from_issues(report.issues);
  for (const auto& item : report.unreachable) {
    std::string message = item.kind == "identity"
                              ? std::string("The space identity isn't active")
                              : fmt::format("The space identity can't {} {} `{}`", item.access, item.kind, item.reference);
    if (item.step) message += fmt::format(" (step `{}`)", *item.step);
    message += "; an automated trigger can't be activated until it can";
    FileProblem p = problem("", Severity::kWarning, "identity_cannot_reach", std::move(message));
    p.hint = "Give the space identity access in the space's settings, or start the flow by hand only.";
    problems.push_back(std::move(p));
  }
  return problems;
}

FileResult<std::vector<FileProblem>> text_problems(const TextContext& ctx, FileKind kind,
                                                   const std::optional<std::string>& path, const std::string& text) {
  if (text.size() > kMaxConfigBytes) {
    return std::vector<FileProblem>{problem("", Severity::kError, "file_too_large",
                                            fmt::format("the file is larger than {} bytes", kMaxConfigBytes))};
  }
  std::vector<FileProblem> problems;
  switch (kind) {
    case FileKind::kWorkflow:
      problems = RUK_TRY(flow_problems(ctx, text));
      break;
    case FileKind::kConnections:
      problems = problems_from_issues(ctx.checks.readers->read_connections_file(text));
      break;
    case FileKind::kAppManifest:
      problems = RUK_TRY(app_manifest_problems(ctx.checks, ctx.access, path, text));
      break;
    case FileKind::kDashboard:
      problems = RUK_TRY(dashboard_problems(ctx, text));
      break;
    case FileKind::kCollection:
      problems = RUK_TRY(collection_problems(ctx, text));
      break;
    case FileKind::kBoard:
      problems = RUK_TRY(board_problems(ctx, text));
      break;
  }
  std::vector<std::string> steps;
  if (kind == FileKind::kWorkflow && !problems.empty()) steps = ctx.checks.readers->flow_step_kinds(text);
  annotate_problems(kind, steps, problems);
  return problems;
}

FileResult<store::FileVersionRecord> version_to_check(const FileService& service, const store::FileRecord& file,
                                                      const std::optional<std::string>& version_id) {
  auto& files = service.files();
  if (!version_id) {
    if (!file.served_version) return fail(scan_state_error(file.scan_status));
    auto version = RUK_TRY(from_store(files.get_file_version(file.organisation_id, file.id, *file.served_version)));
    if (!version) return fail(FileError::not_found("version"));
    return std::move(*version);
  }
  std::optional<std::int32_t> before;
  for (;;) {
    auto page = RUK_TRY(from_store(files.list_file_versions(file.organisation_id, file.id, before, kVersionPage)));
    for (auto& version : page)
      if (version.id == *version_id) return std::move(version);
    if (page.size() < kVersionPage) return fail(FileError::not_found("version"));
    before = page.back().version;
  }
}

// At most one byte past the limit, so an over-long file shows as such; UTF-8 only.
FileResult<std::string> read_config_text(const FileService& service, const store::FileVersionRecord& version) {
  auto read = blob::open_version_blob(*service.blobs, version, std::nullopt);
  if (!read) {
    if (read.error().kind == blob::BlobError::Kind::kNotFound) return fail(FileError::not_found("version"));
    return fail(FileError::storage_unavailable(read.error().text()));
  }
  auto text = blob::read_blob_prefix(*read->body, kMaxConfigBytes + 1);
  if (!text) return fail(FileError::storage_unavailable(text.error()));
  if (!is_valid_utf8(*text)) return fail(FileError::refusal(422, "invalid_encoding", "the file is not UTF-8 text"));
  return std::move(*text);
}

FileError not_checkable(std::string_view name) {
  return FileError::refusal(422, "not_checkable",
                            fmt::format("Ruk has no check for {}; name a kind to check it as one", name));
}

}  // namespace

FileResult<std::vector<FileProblem>> check_config_text(const ConfigChecks& checks, const SpaceAccess& access,
                                                       const Caller& caller, FileKind kind,
                                                       const std::optional<std::string>& path, const std::string& text) {
  return text_problems(TextContext{checks, access, caller, std::nullopt}, kind, path, text);
}

FileResult<FileCheck> check_config_file(const ConfigChecks& checks, const Caller& caller,
                                        const std::string& organisation_id, const std::string& space_id,
                                        const CheckFile& request) {
  const FileService& service = *checks.files;
  auto access = RUK_TRY(service.spaces->reach_space(caller, organisation_id, space_id, ContentAccess::kRead));
  if (!request.file_id && reaches_without_membership(access)) return fail(FileError::not_found("space"));
  if (request.file_id.has_value() == request.content.has_value())
    return fail(FileError::validation("file_id", "required", "give either `file_id` or `content`"));

  if (request.content) {
    auto kind = request.kind ? request.kind : config_kind_for_draft(request.path, *request.content);
    if (!kind) return fail(FileError::validation("kind", "required", "a draft needs `kind`, or a `path` Ruk checks"));
    auto problems = RUK_TRY(text_problems(TextContext{checks, access, caller, std::nullopt}, *kind, request.path,
                                          *request.content));
    return build_file_check(*kind, std::move(problems));
  }

  const std::string& file_id = *request.file_id;
  RUK_CHECK(ensure_reachable_or_not_found(service, access, file_id, "file"));
  auto found = RUK_TRY(require_file(service, organisation_id, space_id, file_id));
  std::string path;
  for (const auto& folder : found.chain) path += folder.name + "/";
  path += found.file.name;

  auto kind = request.kind ? request.kind : config_kind_for_path(path);
  if (!kind && !is_checkable_file_name(found.file.name)) return fail(not_checkable(found.file.name));
  const auto version = RUK_TRY(version_to_check(service, found.file, request.version_id));
  const std::string text = RUK_TRY(read_config_text(service, version));
  if (!kind) {
    kind = config_kind_for_draft(path, text);
    if (!kind) return fail(not_checkable(found.file.name));
  }
  auto problems = RUK_TRY(text_problems(TextContext{checks, access, caller, file_id}, *kind, path, text));
  FileCheck check = build_file_check(*kind, std::move(problems));
  check.file_id = file_id;
  check.version_id = version.id;
  if (*kind == FileKind::kWorkflow) check.path_changes = RUK_TRY(checks.readers->flow_path_changes(found.file, version));
  return check;
}

}  // namespace ruk::files
