#include "ruk/core/store/memory/memory_file_store.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "ruk/core/store/memory/state/file_state.hpp"
#include "ruk/core/store/memory/text_keys.hpp"

namespace ruk::store::memory {

namespace {

constexpr std::string_view kAppManifestSuffix = ".ruk-app.toml";

ListingRowKey listing_key_of(const EntryRow& row) {
  return {row.organisation_id, row.workspace_id, row.parent_id, row.kind, row.name_key, row.id};
}

template <class Map>
auto find_copy(const Map& map, const typename Map::key_type& key) -> std::optional<typename Map::mapped_type> {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// The third key part of every entry stored under (organisation, space).
template <class Map>
std::vector<std::string> ids_in_space(const Map& map, const std::string& organisation_id,
                                      const std::string& workspace_id) {
  std::vector<std::string> ids;
  for (auto it = map.lower_bound(TreeKey{organisation_id, workspace_id, ""});
       it != map.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == workspace_id; ++it)
    ids.push_back(std::get<2>(it->first));
  return ids;
}

template <class Key>
void erase_with_prefix(std::map<VersionKey, Key>& map, const std::string& organisation_id, const std::string& file_id) {
  auto first = map.lower_bound(VersionKey{organisation_id, file_id, std::numeric_limits<std::int32_t>::min()});
  auto last = first;
  while (last != map.end() && std::get<0>(last->first) == organisation_id && std::get<1>(last->first) == file_id) ++last;
  map.erase(first, last);
}

void apply_one(FileState& files, const FileChange& change) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        namespace fc = file_change;
        if constexpr (std::is_same_v<C, fc::PutFolder>) {
          files.folders.insert_or_assign(TreeKey{c.folder.organisation_id, c.folder.workspace_id, c.folder.id}, c.folder);
        } else if constexpr (std::is_same_v<C, fc::PutFile>) {
          TreeKey key{c.file.organisation_id, c.file.workspace_id, c.file.id};
          FileRecord record = c.file;
          record.served_version.reset();
          record.served_version_id.reset();
          if (auto stored = files.files.find(key); stored != files.files.end()) {
            record.served_version = stored->second.served_version;
            record.served_version_id = stored->second.served_version_id;
          }
          files.files.insert_or_assign(std::move(key), std::move(record));
        } else if constexpr (std::is_same_v<C, fc::ServeVersion>) {
          auto stored = files.files.find(TreeKey{c.organisation_id, c.workspace_id, c.file_id});
          if (stored == files.files.end()) return;
          if (stored->second.served_version && *stored->second.served_version >= c.version) return;
          stored->second.served_version = c.version;
          stored->second.served_version_id = c.version_id;
        } else if constexpr (std::is_same_v<C, fc::PutVersion>) {
          files.versions.insert_or_assign(VersionKey{c.version.organisation_id, c.version.file_id, c.version.version},
                                          c.version);
        } else if constexpr (std::is_same_v<C, fc::PutEntry>) {
          files.listings.insert_or_assign(listing_key_of(c.row), c.row);
        } else if constexpr (std::is_same_v<C, fc::DeleteEntry>) {
          files.listings.erase(listing_key_of(c.row));
        } else if constexpr (std::is_same_v<C, fc::PutTrash>) {
          files.trash.insert_or_assign(TreeKey{c.entry.organisation_id, c.entry.workspace_id, c.entry.id}, c.entry);
        } else if constexpr (std::is_same_v<C, fc::DeleteTrash>) {
          files.trash.erase(TreeKey{c.organisation_id, c.workspace_id, c.entry_id});
        } else if constexpr (std::is_same_v<C, fc::PutPendingScan>) {
          files.pending_scans.insert_or_assign(c.scan.version_id, c.scan);
        } else if constexpr (std::is_same_v<C, fc::DeletePendingScan>) {
          files.pending_scans.erase(c.version_id);
        } else if constexpr (std::is_same_v<C, fc::DeleteFolder>) {
          files.folders.erase(TreeKey{c.organisation_id, c.workspace_id, c.folder_id});
        } else if constexpr (std::is_same_v<C, fc::DeleteFile>) {
          files.files.erase(TreeKey{c.organisation_id, c.workspace_id, c.file_id});
          erase_with_prefix(files.versions, c.organisation_id, c.file_id);
          erase_with_prefix(files.version_claims, c.organisation_id, c.file_id);
        } else if constexpr (std::is_same_v<C, fc::DeleteVersion>) {
          files.versions.erase(VersionKey{c.organisation_id, c.file_id, c.version});
        } else if constexpr (std::is_same_v<C, fc::PutConnectionWrite>) {
          const auto& w = c.write;
          files.connection_writes.insert_or_assign(
              std::tuple(w.organisation_id, w.workspace_id, w.origin_workspace_id, w.entry_id), w);
        }
      },
      change);
}

}  // namespace

MemoryFileStore::MemoryFileStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<FileState>()) {}

StoreResult<std::optional<FolderRecord>> MemoryFileStore::get_folder(const std::string& organisation_id,
                                                                     const std::string& workspace_id,
                                                                     const std::string& folder_id) {
  return state_.locked(
      [&](FileState& s) { return find_copy(s.folders, TreeKey{organisation_id, workspace_id, folder_id}); });
}

StoreResult<std::vector<std::string>> MemoryFileStore::list_folder_ids(const std::string& organisation_id,
                                                                       const std::string& workspace_id) {
  return state_.locked([&](FileState& s) { return ids_in_space(s.folders, organisation_id, workspace_id); });
}

StoreResult<std::vector<std::string>> MemoryFileStore::list_file_ids(const std::string& organisation_id,
                                                                     const std::string& workspace_id) {
  return state_.locked([&](FileState& s) { return ids_in_space(s.files, organisation_id, workspace_id); });
}

StoreResult<std::optional<FileRecord>> MemoryFileStore::get_file(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& file_id) {
  return state_.locked(
      [&](FileState& s) { return find_copy(s.files, TreeKey{organisation_id, workspace_id, file_id}); });
}

StoreResult<std::vector<EntryRow>> MemoryFileStore::list_children(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::string& parent_id,
                                                                  const std::optional<ListingKey>& after,
                                                                  std::uint64_t limit) {
  return state_.locked([&](FileState& s) {
    std::vector<EntryRow> rows;
    const auto& listings = s.listings;
    auto it = after ? listings.upper_bound(
                          ListingRowKey{organisation_id, workspace_id, parent_id, after->kind, after->name_key, after->id})
                    : listings.lower_bound(ListingRowKey{organisation_id, workspace_id, parent_id, EntryKind::kFolder, "", ""});
    for (; it != listings.end() && rows.size() < limit; ++it) {
      const auto& [org, space, parent, kind, name, id] = it->first;
      if (org != organisation_id || space != workspace_id || parent != parent_id) break;
      rows.push_back(it->second);
    }
    return rows;
  });
}

StoreResult<std::vector<ListingKey>> MemoryFileStore::list_entry_keys(const std::string& organisation_id,
                                                                      const std::string& workspace_id,
                                                                      const std::string& query,
                                                                      const std::optional<ListingKey>& after,
                                                                      std::uint64_t limit) {
  return state_.locked([&](FileState& s) {
    std::vector<ListingKey> keys;
    const auto& listings = s.listings;
    for (auto it = listings.lower_bound(ListingRowKey{organisation_id, workspace_id, "", EntryKind::kFolder, "", ""});
         it != listings.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == workspace_id; ++it)
      if (has_word_prefix(it->second.name_key, query))
        keys.push_back(ListingKey{it->second.name_key, it->second.id, it->second.kind});
    std::stable_sort(keys.begin(), keys.end(), [](const ListingKey& a, const ListingKey& b) {
      return std::tie(a.name_key, a.id) < std::tie(b.name_key, b.id);
    });
    if (after)
      std::erase_if(keys, [&](const ListingKey& k) { return !(std::tie(k.name_key, k.id) > std::tie(after->name_key, after->id)); });
    if (keys.size() > limit) keys.resize(limit);
    return keys;
  });
}

StoreResult<std::vector<SpaceFile>> MemoryFileStore::find_entries_by_suffix(const std::string& organisation_id,
                                                                            const std::optional<SpaceFile>& after,
                                                                            std::uint64_t limit) {
  return state_.locked([&](FileState& s) {
    std::vector<SpaceFile> found;
    const auto& listings = s.listings;
    for (auto it = listings.lower_bound(ListingRowKey{organisation_id, "", "", EntryKind::kFolder, "", ""});
         it != listings.end() && std::get<0>(it->first) == organisation_id; ++it) {
      const EntryRow& row = it->second;
      if (row.kind == EntryKind::kFile && row.name_key.size() > kAppManifestSuffix.size() &&
          row.name_key.ends_with(kAppManifestSuffix))
        found.push_back(SpaceFile{row.workspace_id, row.id});
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (after) std::erase_if(found, [&](const SpaceFile& f) { return !(f > *after); });
    if (found.size() > limit) found.resize(limit);
    return found;
  });
}

StoreResult<std::vector<FileVersionRecord>> MemoryFileStore::list_file_versions(
    const std::string& organisation_id, const std::string& file_id, const std::optional<std::int32_t>& before,
    std::uint64_t limit) {
  return state_.locked([&](FileState& s) {
    std::vector<FileVersionRecord> out;
    const auto& versions = s.versions;
    for (auto it = versions.rbegin(); it != versions.rend() && out.size() < limit; ++it) {
      const auto& [org, file, version] = it->first;
      if (org != organisation_id || file != file_id) continue;
      if (before && !(version < *before)) continue;
      out.push_back(it->second);
    }
    return out;
  });
}

StoreResult<std::optional<FileVersionRecord>> MemoryFileStore::get_file_version(const std::string& organisation_id,
                                                                                const std::string& file_id,
                                                                                std::int32_t version) {
  return state_.locked(
      [&](FileState& s) { return find_copy(s.versions, VersionKey{organisation_id, file_id, version}); });
}

StoreResult<void> MemoryFileStore::put_search_text(const std::string& organisation_id, const std::string& file_id,
                                                   const std::string& version_id, const std::string& text) {
  state_.locked(
      [&](FileState& s) { s.search_texts.insert_or_assign(TreeKey{organisation_id, file_id, version_id}, text); });
  return {};
}

StoreResult<std::optional<std::string>> MemoryFileStore::get_search_text(const std::string& organisation_id,
                                                                         const std::string& file_id,
                                                                         const std::string& version_id) {
  return state_.locked(
      [&](FileState& s) { return find_copy(s.search_texts, TreeKey{organisation_id, file_id, version_id}); });
}

StoreResult<void> MemoryFileStore::delete_search_text(const std::string& organisation_id, const std::string& file_id,
                                                      const std::optional<std::string>& version_id) {
  state_.locked([&](FileState& s) {
    auto& texts = s.search_texts;
    if (version_id) {
      texts.erase(TreeKey{organisation_id, file_id, *version_id});
      return;
    }
    auto it = texts.lower_bound(TreeKey{organisation_id, file_id, ""});
    while (it != texts.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == file_id)
      it = texts.erase(it);
  });
  return {};
}

StoreResult<std::vector<TrashRecord>> MemoryFileStore::list_trash(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::optional<TrashPosition>& after,
                                                                  std::uint64_t limit) {
  return state_.locked([&](FileState& s) {
    std::vector<TrashRecord> entries;
    const auto& trash = s.trash;
    for (auto it = trash.lower_bound(TreeKey{organisation_id, workspace_id, ""});
         it != trash.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == workspace_id; ++it)
      entries.push_back(it->second);
    // Newest first, then ascending id: an entry is "before" another when it comes earlier in that order.
    auto earlier = [](const TrashRecord& a, const TrashPosition& b) {
      return a.trashed_at != b.trashed_at ? a.trashed_at > b.trashed_at : a.id < b.id;
    };
    std::sort(entries.begin(), entries.end(), [&](const TrashRecord& a, const TrashRecord& b) {
      return earlier(a, TrashPosition{b.trashed_at, b.id});
    });
    if (after)
      std::erase_if(entries, [&](const TrashRecord& e) {
        return earlier(e, *after) || (e.trashed_at == after->trashed_at && e.id == after->id);
      });
    if (entries.size() > limit) entries.resize(limit);
    return entries;
  });
}

StoreResult<std::vector<TrashDue>> MemoryFileStore::list_trash_due(const CalendarDay& day) {
  return state_.locked([&](FileState& s) {
    std::vector<TrashDue> due;
    for (const auto& [key, entry] : s.trash)
      if (CalendarDay::of(entry.purge_after) == day)
        due.push_back(TrashDue{entry.organisation_id, entry.workspace_id, entry.id, day, entry.kind});
    return due;
  });
}

StoreResult<std::vector<PendingScan>> MemoryFileStore::list_pending_scans() {
  return state_.locked([&](FileState& s) {
    std::vector<PendingScan> scans;
    for (const auto& [version_id, scan] : s.pending_scans) scans.push_back(scan);
    return scans;
  });
}

StoreResult<std::optional<std::pair<std::string, EntryKind>>> MemoryFileStore::claim_name(const NameClaim& claim) {
  return state_.locked([&](FileState& s) -> std::optional<std::pair<std::string, EntryKind>> {
    NameClaimKey key{claim.organisation_id, claim.workspace_id, claim.parent_id, claim.name_key};
    auto held = s.name_claims.find(key);
    if (held != s.name_claims.end() && held->second.first != claim.entry_id) return held->second;
    s.name_claims.insert_or_assign(std::move(key), std::pair(claim.entry_id, claim.kind));
    return std::nullopt;
  });
}

StoreResult<void> MemoryFileStore::release_name(const NameClaim& claim) {
  state_.locked([&](FileState& s) {
    auto held = s.name_claims.find(NameClaimKey{claim.organisation_id, claim.workspace_id, claim.parent_id,
                                                      claim.name_key});
    if (held != s.name_claims.end() && held->second.first == claim.entry_id) s.name_claims.erase(held);
  });
  return {};
}

StoreResult<bool> MemoryFileStore::claim_version(const std::string& organisation_id, const std::string& file_id,
                                                 std::int32_t version, const std::string& version_id) {
  return state_.locked([&](FileState& s) {
    return s.version_claims.try_emplace(VersionKey{organisation_id, file_id, version}, version_id)
               .first->second == version_id;
  });
}

StoreResult<void> MemoryFileStore::release_version(const std::string& organisation_id, const std::string& file_id,
                                                   std::int32_t version, const std::string& version_id) {
  state_.locked([&](FileState& s) {
    auto held = s.version_claims.find(VersionKey{organisation_id, file_id, version});
    if (held != s.version_claims.end() && held->second == version_id) s.version_claims.erase(held);
  });
  return {};
}

StoreResult<void> MemoryFileStore::apply_file_change(std::span<const FileChange> changes,
                                                     std::span<const OutboxEvent> events) {
  return state_.locked([&](FileState& s, LockedStore& lock) -> StoreResult<void> {
    // Conditions are checked against the records as stored before the batch, so a refused batch
    // leaves nothing half applied.
    for (const auto& change : changes) {
      const auto* put = std::get_if<file_change::PutFile>(&change);
      if (!put || !put->expected_revision) continue;
      auto stored = s.files.find(TreeKey{put->file.organisation_id, put->file.workspace_id, put->file.id});
      if (stored == s.files.end() || stored->second.revision != *put->expected_revision)
        return fail(StoreError::file_changed());
    }
    for (const auto& change : changes) apply_one(s, change);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<void> MemoryFileStore::put_pending_object(const PendingObject& object) {
  state_.locked([&](FileState& s) { s.pending_objects.insert_or_assign(object.object_key, object); });
  return {};
}

StoreResult<void> MemoryFileStore::delete_pending_object(const std::string& object_key) {
  state_.locked([&](FileState& s) { s.pending_objects.erase(object_key); });
  return {};
}

StoreResult<std::vector<PendingObject>> MemoryFileStore::list_pending_objects(const CalendarDay& day) {
  return state_.locked([&](FileState& s) {
    std::vector<PendingObject> out;
    for (const auto& [key, object] : s.pending_objects)
      if (CalendarDay::of(object.created_at) == day) out.push_back(object);
    return out;
  });
}

}  // namespace ruk::store::memory
