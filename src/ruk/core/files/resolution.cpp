#include "ruk/core/files/resolution.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

namespace {

constexpr std::size_t kSharedListingLimit = 1000;

bool is_drive_address(std::string_view id) { return id.size() >= 4 && id.starts_with("ext."); }

bool live(const store::FolderRecord& f) { return f.status == store::FileStatus::kActive; }
bool live(const store::FileRecord& f) { return f.status == store::FileStatus::kActive; }

FileResult<ResolvedFile> resolve_space_file(const FileService& service, SpaceAccess access, const std::string& file_id) {
  RUK_CHECK(ensure_reachable_or_not_found(service, access, file_id, "file"));
  auto found = RUK_TRY(require_file(service, access.space.organisation_id, access.space.id, file_id));
  File view = file_entry_view(found.file, access.space.name, found.chain, access.rights);
  if (shared_item_grants(access)) {
    if (!RUK_TRY(reachable_through_connections(service, access, file_id))) {
      view.capabilities.write = false;
      view.capabilities.restore_version = false;
    }
  }
  return ResolvedFile{std::move(access), std::move(found.file), std::move(view), std::move(found.chain)};
}

}  // namespace

bool is_shared_items_view(const SpaceAccess& access) {
  return access.reached_items && !access.covers_space && !access.own_rights.read;
}

bool reaches_without_membership(const SpaceAccess& access) {
  return access.reached_items && !access.own_rights.read;
}

std::optional<std::vector<std::string>> shared_item_grants(const SpaceAccess& access) {
  if (!access.reached_items || access.withholds_items || access.own_rights.write || !access.lists_items)
    return std::nullopt;
  return *access.reached_items;
}

FileResult<bool> reachable_through_connections(const FileService& service, const SpaceAccess& access,
                                               const std::string& target_id) {
  const auto grants = shared_item_grants(access);
  if (!grants) return true;
  for (const auto& connection : *grants) {
    if (RUK_TRY(service.spaces->reached_through(access, connection, target_id))) return true;
  }
  return false;
}

FileResult<EntryList> list_shared_items(const FileService& service, const SpaceAccess& access,
                                        const std::string& folder_id) {
  const auto& organisation_id = access.space.organisation_id;
  const auto& space_id = access.space.id;
  std::map<std::string, store::EntryKind> shared;
  if (auto grants = shared_item_grants(access)) {
    for (const auto& reached : *grants) {
      for (auto& item : RUK_TRY(service.spaces->exposed_items(access, reached))) shared[item.id] = item.kind;
    }
  }
  std::set<std::string> visible_folders;
  for (const auto& [id, kind] : shared)
    if (kind == store::EntryKind::kFolder) visible_folders.insert(id);
  if (folder_id != "root" && !visible_folders.contains(folder_id)) return fail(FileError::not_found("folder"));

  auto& files = service.files();
  std::vector<store::EntryRow> rows;
  for (const auto& [id, kind] : shared) {
    if (kind == store::EntryKind::kFolder) {
      auto folder = RUK_TRY(from_store(files.get_folder(organisation_id, space_id, id)));
      if (folder && live(*folder)) rows.push_back(listing_row_for_folder(*folder));
    } else {
      auto file = RUK_TRY(from_store(files.get_file(organisation_id, space_id, id)));
      if (file && live(*file)) rows.push_back(listing_row_for_file(*file, file->served_version.has_value()));
    }
  }
  std::erase_if(rows, [&](const store::EntryRow& row) {
    const bool parent_shown = row.parent_id == "root" || visible_folders.contains(row.parent_id);
    return (parent_shown ? row.parent_id : std::string("root")) != folder_id;
  });
  std::stable_sort(rows.begin(), rows.end(), [](const store::EntryRow& a, const store::EntryRow& b) {
    return std::tie(a.kind, a.name_key) < std::tie(b.kind, b.name_key);
  });
  if (rows.size() > kSharedListingLimit) rows.resize(kSharedListingLimit);

  std::optional<store::FolderRecord> listed;
  if (folder_id != "root") {
    auto folder = RUK_TRY(from_store(files.get_folder(organisation_id, space_id, folder_id)));
    if (folder && live(*folder)) listed = std::move(folder);
  }
  EntryList list;
  list.items = entries_from_listing_rows(rows);
  std::vector<store::FolderRecord> chain;
  if (listed) {
    chain.push_back(*listed);
    list.parent = space_folder_view(*listed, access.space.name, chain, access.rights);
  }
  list.path = folder_breadcrumbs(access.space.name, chain);
  return list;
}

FileResult<std::vector<store::FolderRecord>> require_folder(const FileService& service,
                                                            const std::string& organisation_id,
                                                            const std::string& space_id, const std::string& folder_id) {
  std::vector<store::FolderRecord> chain;
  std::string current = folder_id;
  while (current != "root") {
    if (chain.size() >= kMaxFolderDepth)
      return fail(FileError::internal(fmt::format("the folder chain of {} is deeper than {}", folder_id, kMaxFolderDepth)));
    auto folder = RUK_TRY(from_store(service.files().get_folder(organisation_id, space_id, current)));
    if (!folder || !live(*folder)) return fail(FileError::not_found("folder"));
    current = folder->parent_id;
    chain.push_back(std::move(*folder));
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

FileResult<FileAndChain> require_file(const FileService& service, const std::string& organisation_id,
                                      const std::string& space_id, const std::string& file_id) {
  auto file = RUK_TRY(from_store(service.files().get_file(organisation_id, space_id, file_id)));
  if (!file || !live(*file)) return fail(FileError::not_found("file"));
  auto chain = require_folder(service, organisation_id, space_id, file->parent_id);
  if (!chain) {
    // A failing store is told as such (busy is worth a retry); any other break in the chain
    // hides the file like a missing one.
    if (chain.error().store) return fail(std::move(chain).error());
    return fail(FileError::not_found("file"));
  }
  return FileAndChain{std::move(*file), std::move(*chain)};
}

FileResult<void> ensure_reachable_or_not_found(const FileService& service, const SpaceAccess& access,
                                               const std::string& target_id, std::string_view label) {
  if (!is_shared_items_view(access)) return {};
  if (!RUK_TRY(reachable_through_connections(service, access, target_id))) return fail(FileError::not_found(label));
  return {};
}

FileResult<ResolvedFile> resolve_readable_file(const FileService& service, const Caller& caller,
                                               const std::string& organisation_id, const std::string& space_id,
                                               const std::string& file_id) {
  if (is_drive_address(file_id)) {
    auto view = RUK_TRY(service.drives->resolve_drive_file(caller, organisation_id, space_id, file_id, false));
    return ResolvedFile{std::nullopt, std::nullopt, std::move(view), {}};
  }
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kRead));
  return resolve_space_file(service, std::move(access), file_id);
}

FileResult<ResolvedFile> resolve_agent_file(const FileService& service, const Caller& caller,
                                            const std::string& organisation_id, const std::string& space_id,
                                            const std::string& file_id) {
  if (is_drive_address(file_id)) {
    auto view = RUK_TRY(service.drives->resolve_drive_file(caller, organisation_id, space_id, file_id, true));
    return ResolvedFile{std::nullopt, std::nullopt, std::move(view), {}};
  }
  auto access = RUK_TRY(service.spaces->reach_space(caller, organisation_id, space_id, ContentAccess::kRead));
  return resolve_space_file(service, std::move(access), file_id);
}

}  // namespace ruk::files
