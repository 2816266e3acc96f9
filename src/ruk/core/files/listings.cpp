#include "ruk/core/files/listings.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "ruk/base/page_cursor.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

namespace {

constexpr std::uint32_t kDefaultLimit = 100;
constexpr std::uint32_t kMaxLimit = 200;
constexpr std::uint64_t kMaxWholeFolder = 5000;

FileError invalid_cursor() { return FileError::refusal(422, "validation_failed", "invalid cursor"); }

// "o:" followed by an unsigned decimal number that fits 64 bits, an optional "+" before it.
std::optional<std::uint64_t> parse_offset_key(std::string_view key) {
  if (!key.starts_with("o:")) return std::nullopt;
  key.remove_prefix(2);
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return value;
}

struct Page {
  std::vector<Entry> items;
  std::optional<std::string> next_cursor;
};

FileResult<Page> list_folder_page(const FileService& service, const SpaceAccess& access, const std::string& folder_id,
                                  const EntryListQuery& query) {
  const std::uint32_t limit = query.limit.value_or(kDefaultLimit);
  if (limit < 1 || limit > kMaxLimit)
    return fail(FileError::refusal(422, "validation_failed", fmt::format("limit must be between 1 and {}", kMaxLimit)));
  std::optional<std::string> key;
  if (query.cursor && !query.cursor->empty()) {
    key = decode_cursor_key(*query.cursor);
    if (!key) return fail(invalid_cursor());
  }
  const auto sort = query.sort.value_or(EntrySort::kName);
  const auto order = query.order.value_or(SortOrder::kAsc);
  auto& files = service.files();
  const auto& organisation_id = access.space.organisation_id;
  const auto& space_id = access.space.id;
  Page page;
  if (sort == EntrySort::kName && order == SortOrder::kAsc) {
    std::optional<EntryPosition> after;
    if (key) {
      after = parse_entry_position(*key);
      if (!after) return fail(invalid_cursor());
    }
    auto rows = RUK_TRY(from_store(files.list_children(organisation_id, space_id, folder_id, after, limit + 1ULL)));
    if (auto next = finish_keyset_page(rows, limit)) page.next_cursor = encode_cursor_key(*next);
    page.items = entries_from_listing_rows(rows);
    return page;
  }
  auto rows = RUK_TRY(from_store(files.list_children(organisation_id, space_id, folder_id, std::nullopt, kMaxWholeFolder + 1)));
  if (rows.size() > kMaxWholeFolder) {
    return fail(FileError::refusal(422, "sort_unavailable",
                                   fmt::format("folders with more than {} entries can only be sorted by name", kMaxWholeFolder)));
  }
  const bool descending = order == SortOrder::kDesc;
  std::stable_sort(rows.begin(), rows.end(), [&](const store::EntryRow& a, const store::EntryRow& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    int cmp = 0;
    switch (sort) {
      case EntrySort::kName:
        cmp = a.name_key.compare(b.name_key);
        break;
      case EntrySort::kUpdatedAt:
        cmp = a.updated_at < b.updated_at ? -1 : (b.updated_at < a.updated_at ? 1 : 0);
        break;
      case EntrySort::kSize: {
        const auto sa = a.size_bytes.value_or(0);
        const auto sb = b.size_bytes.value_or(0);
        cmp = sa < sb ? -1 : (sb < sa ? 1 : 0);
        break;
      }
    }
    if (cmp != 0) return descending ? cmp > 0 : cmp < 0;
    return a.id < b.id;
  });
  std::uint64_t offset = 0;
  if (key) {
    auto parsed = parse_offset_key(*key);
    if (!parsed) return fail(invalid_cursor());
    offset = *parsed;
  }
  const std::uint64_t n = rows.size();
  const std::uint64_t end = offset > std::numeric_limits<std::uint64_t>::max() - limit ? std::numeric_limits<std::uint64_t>::max()
                                                                                      : offset + limit;
  const auto first = std::min(offset, n);
  const auto last = std::min(end, n);
  page.items = entries_from_listing_rows(std::span(rows).subspan(first, last - first));
  if (end < n) page.next_cursor = encode_cursor_key(fmt::format("o:{}", end));
  return page;
}

FileResult<void> attach_mount_connectors(const FileService& service, const std::string& organisation_id,
                                         const std::string& space_id, std::vector<Entry>& entries) {
  if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.kind == store::EntryKind::kFolder; }))
    return {};
  auto mounts = RUK_TRY(service.drives->list_mounts(organisation_id));
  for (auto& entry : entries) {
    for (const auto& mount : mounts) {
      if (mount.workspace_id == space_id && mount.folder_id == entry.id) {
        entry.connector = mount_connector(mount);
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::map<std::string, store::ScanStatus> cached_scan_statuses(std::span<const CachedDriveEntry> entries,
                                                              std::string_view mount_id) {
  std::map<std::string, store::ScanStatus> out;
  for (const auto& entry : entries) {
    if (entry.mount_id != mount_id || entry.note || !entry.scan_status) continue;
    out.insert_or_assign(entry.item_id + "\n" + entry.version_marker, *entry.scan_status);
  }
  return out;
}

FileResult<std::optional<EntryList>> list_drive_folder(const FileService& service, const Caller& caller,
                                                       const std::string& organisation_id, const std::string& space_id,
                                                       const std::string& folder_id,
                                                       const std::optional<std::string>& cursor) {
  auto mount = RUK_TRY(service.drives->drive_mount_of(organisation_id, space_id, folder_id));
  if (!mount) return std::optional<EntryList>();
  auto context = RUK_TRY(service.drives->check_mount_access(*mount, caller, ContentAccess::kRead));
  if (context.chain.empty()) return fail(FileError::internal("a mount context without its mount folder"));
  const auto& mount_folder = context.chain.back();
  if (context.mount.access != MountAccess::kConnected) {
    EntryList list;
    list.parent = mount_folder_view(mount_folder, context.mount, context, context.chain);
    list.path = folder_breadcrumbs(context.space_name, context.chain);
    list.connector = connector_folder_state(context);
    return std::optional<EntryList>(std::move(list));
  }
  auto item = RUK_TRY(service.drives->lookup_drive_item(context, folder_id));
  if (!item.is_folder()) return fail(FileError::not_found("folder"));
  auto token = RUK_TRY(decode_drive_cursor(cursor));
  auto page = service.drives->list_drive_children(context, item, token);
  if (!page) return fail(connector_error_answer(page.error(), false));
  auto cached = RUK_TRY(service.drives->list_cached_entries(organisation_id, "ws-" + context.mount.workspace_id));
  const auto statuses = cached_scan_statuses(cached, context.mount.id);

  struct Sorted {
    Entry entry;
    std::string key;
  };
  std::vector<Sorted> sorted;
  for (const auto& child : page->items) {
    std::optional<store::ScanStatus> scan;
    if (auto found = statuses.find(child.provider_id + "\n" + child.version_marker); found != statuses.end())
      scan = found->second;
    sorted.push_back(Sorted{entry_from_drive_item(child, folder_id, context.mount, scan), unicode_lower(child.name)});
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
    if (a.entry.kind != b.entry.kind) return a.entry.kind < b.entry.kind;
    return a.key < b.key;
  });
  EntryList list;
  for (auto& s : sorted) list.items.push_back(std::move(s.entry));
  if (page->next_token) list.next_cursor = encode_drive_cursor(*page->next_token);
  if (service.drives->is_mount_root(context, item)) {
    list.parent = mount_folder_view(mount_folder, context.mount, context, context.chain);
    list.path = folder_breadcrumbs(context.space_name, context.chain);
  } else {
    list.parent = drive_folder_view(item, context, service.drives->drive_item_capabilities(context, item));
    list.path = item.path;
  }
  list.connector = connector_folder_state(context);
  return std::optional<EntryList>(std::move(list));
}

FileResult<EntryList> list_entries(const FileService& service, const Caller& caller, const std::string& organisation_id,
                                   const std::string& space_id, const EntryListQuery& query) {
  const std::string folder_id = query.parent_id.value_or("root");
  if (auto drive = RUK_TRY(list_drive_folder(service, caller, organisation_id, space_id, folder_id, query.cursor)))
    return std::move(*drive);
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kRead));
  if (is_shared_items_view(access)) return list_shared_items(service, access, folder_id);
  auto chain = RUK_TRY(require_folder(service, organisation_id, space_id, folder_id));
  auto page = RUK_TRY(list_folder_page(service, access, folder_id, query));
  RUK_CHECK(attach_mount_connectors(service, organisation_id, space_id, page.items));
  if (reaches_without_membership(access))
    std::erase_if(page.items, [](const Entry& e) { return e.connector.has_value(); });
  EntryList list;
  list.items = std::move(page.items);
  list.next_cursor = std::move(page.next_cursor);
  if (!chain.empty()) list.parent = space_folder_view(chain.back(), access.space.name, chain, access.rights);
  list.path = folder_breadcrumbs(access.space.name, chain);
  return list;
}

}  // namespace ruk::files
