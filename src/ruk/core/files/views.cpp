#include "ruk/core/files/views.hpp"

#include <algorithm>

#include <boost/json.hpp>
#include <fmt/format.h>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/store/name_key.hpp"

namespace ruk::files {

namespace {

constexpr std::string_view kRuk = "ruk";
constexpr std::string_view kConnector = "connector";

std::optional<store::EntryKind> kind_of_number(const boost::json::value& v) {
  if (!v.is_int64() && !v.is_uint64()) return std::nullopt;
  const auto n = v.is_int64() ? v.get_int64() : static_cast<std::int64_t>(v.get_uint64());
  if (n == 0) return store::EntryKind::kFolder;
  if (n == 1) return store::EntryKind::kFile;
  return std::nullopt;
}

EntryCapabilities all_or_nothing(const ContentRights& rights) {
  EntryCapabilities c;
  c.write = c.rename = c.move = c.trash = c.restore_version = rights.write;
  c.versions = c.download = rights.read;
  return c;
}

}  // namespace

std::string_view mount_access_word(MountAccess access) {
  switch (access) {
    case MountAccess::kConnected:
      return "connected";
    case MountAccess::kProviderDisabled:
      return "provider_disabled";
    case MountAccess::kNoServiceAccess:
      break;
  }
  return "no_service_access";
}

std::optional<EntryPosition> parse_entry_position(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  const boost::json::value* kind = nullptr;
  const boost::json::value* name_key = nullptr;
  const boost::json::value* id = nullptr;
  if (const auto* obj = value->if_object()) {
    if (obj->size() != 3) return std::nullopt;
    kind = obj->if_contains("kind");
    name_key = obj->if_contains("name_key");
    id = obj->if_contains("id");
  } else if (const auto* arr = value->if_array(); arr != nullptr && arr->size() == 3) {
    kind = &(*arr)[0];
    name_key = &(*arr)[1];
    id = &(*arr)[2];
  }
  if (kind == nullptr || name_key == nullptr || id == nullptr || !name_key->is_string() || !id->is_string())
    return std::nullopt;
  auto k = kind_of_number(*kind);
  if (!k) return std::nullopt;
  return EntryPosition{std::string(name_key->get_string()), std::string(id->get_string()), *k};
}

std::string write_entry_position(const EntryPosition& position) {
  std::string out = fmt::format(R"({{"kind":{},"name_key":)", position.kind == store::EntryKind::kFolder ? 0 : 1);
  json::write_string(out, position.name_key);
  out += R"(,"id":)";
  json::write_string(out, position.id);
  out += '}';
  return out;
}

store::EntryRow listing_row_for_folder(const store::FolderRecord& folder) {
  store::EntryRow row;
  row.organisation_id = folder.organisation_id;
  row.workspace_id = folder.workspace_id;
  row.parent_id = folder.parent_id;
  row.kind = store::EntryKind::kFolder;
  row.name_key = store::make_name_key(folder.name);
  row.id = folder.id;
  row.name = folder.name;
  row.updated_at = folder.updated_at;
  return row;
}

store::EntryRow listing_row_for_file(const store::FileRecord& file, bool available) {
  store::EntryRow row;
  row.organisation_id = file.organisation_id;
  row.workspace_id = file.workspace_id;
  row.parent_id = file.parent_id;
  row.kind = store::EntryKind::kFile;
  row.name_key = store::make_name_key(file.name);
  row.id = file.id;
  row.name = file.name;
  row.size_bytes = file.size_bytes;
  row.content_type = file.content_type;
  row.scan_status = file.scan_status;
  row.has_served_version = available;
  row.current_version = file.current_version;
  row.updated_at = file.updated_at;
  row.updated_by = file.updated_by;
  return row;
}

EntryPosition listing_row_position(const store::EntryRow& row) { return EntryPosition{row.name_key, row.id, row.kind}; }

Entry entry_from_listing_row(const store::EntryRow& row) {
  Entry e;
  e.kind = row.kind;
  e.id = row.id;
  e.name = row.name;
  e.parent_id = row.parent_id;
  e.updated_at = row.updated_at;
  e.updated_by = row.updated_by;
  if (row.size_bytes) e.size_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *row.size_bytes));
  e.content_type = row.content_type;
  e.scan_status = row.scan_status;
  e.available = row.has_served_version;
  e.current_version = row.current_version;
  return e;
}

std::vector<Entry> entries_from_listing_rows(std::span<const store::EntryRow> rows) {
  std::vector<Entry> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(entry_from_listing_row(row));
  return out;
}

std::optional<std::string> finish_keyset_page(std::vector<store::EntryRow>& rows, std::uint64_t limit) {
  if (rows.size() <= limit) return std::nullopt;
  rows.resize(limit);
  if (rows.empty()) return std::nullopt;
  return write_entry_position(listing_row_position(rows.back()));
}

std::vector<PathSegment> folder_breadcrumbs(std::string_view root_name, std::span<const store::FolderRecord> chain) {
  std::vector<PathSegment> path;
  path.reserve(chain.size() + 1);
  path.push_back(PathSegment{"root", std::string(root_name)});
  for (const auto& folder : chain) path.push_back(PathSegment{folder.id, folder.name});
  return path;
}

EntryCapabilities folder_capabilities(const ContentRights& rights, std::span<const store::FolderRecord> chain) {
  if (std::any_of(chain.begin(), chain.end(), [](const store::FolderRecord& f) { return f.source != kRuk; }))
    return EntryCapabilities{};
  return all_or_nothing(rights);
}

Folder space_folder_view(const store::FolderRecord& folder, std::string_view root_name,
                         std::span<const store::FolderRecord> chain, const ContentRights& rights) {
  Folder view;
  view.id = folder.id;
  view.workspace_id = folder.workspace_id;
  view.parent_id = folder.parent_id;
  view.name = folder.name;
  view.path = folder_breadcrumbs(root_name, chain);
  view.source = folder.source == kConnector ? std::string(kConnector) : std::string(kRuk);
  if (folder.source == kConnector) {
    view.capabilities.write = view.capabilities.rename = view.capabilities.move = rights.write;
  } else {
    view.capabilities = folder_capabilities(rights, chain);
  }
  view.revision = static_cast<std::uint64_t>(std::max<std::int64_t>(0, folder.revision));
  view.created_by = folder.created_by;
  view.created_at = folder.created_at;
  view.updated_at = folder.updated_at;
  return view;
}

EntryConnector mount_connector(const Mount& mount) {
  EntryConnector c;
  c.provider = mount.provider;
  c.mount_id = mount.id;
  c.web_url = mount.web_url;
  return c;
}

Folder mount_folder_view(const store::FolderRecord& folder, const Mount& mount, const MountContext& context,
                         std::span<const store::FolderRecord> chain) {
  Folder view = space_folder_view(folder, context.space_name, chain, context.rights);
  view.source = std::string(kConnector);
  view.connector = mount_connector(mount);
  view.capabilities = EntryCapabilities{};
  view.capabilities.write = view.capabilities.rename = view.capabilities.move = context.rights.write;
  return view;
}

EntryConnector item_connector(const Mount& mount, const DriveItem& item) {
  EntryConnector c;
  c.provider = mount.provider;
  c.mount_id = mount.id;
  c.web_url = item.web_url ? item.web_url : mount.web_url;
  c.native_document = item.kind == DriveItemKind::kNativeDocument;
  if (c.native_document) c.native_type = item.native_type;
  c.export_formats = item.export_formats;
  return c;
}

Folder drive_folder_view(const DriveItem& item, const MountContext& context, const DriveCapabilities& supported) {
  Folder view;
  view.id = item.entry_id;
  view.workspace_id = context.mount.workspace_id;
  view.parent_id = item.parent_address;
  view.name = item.name;
  view.path = item.path;
  view.source = std::string(kConnector);
  view.connector = item_connector(context.mount, item);
  const bool write = context.rights.write;
  const bool read = context.rights.read;
  view.capabilities = EntryCapabilities{supported.write && write,    supported.rename && write,
                                        supported.move && write,     supported.trash && write,
                                        supported.versions && read,  supported.restore_version && write,
                                        supported.download && read};
  const auto digest = sha256(item.version_marker);
  std::uint64_t revision = 0;
  for (std::size_t i = 0; i < 8; ++i) revision = (revision << 8) | digest[i];
  view.revision = revision & 0x7FFF'FFFF'FFFF'FFFFULL;
  view.created_at = item.modified_at;
  view.updated_at = item.modified_at;
  return view;
}

Entry entry_from_drive_item(const DriveItem& item, const std::string& listed_folder_id, const Mount& mount,
                            std::optional<store::ScanStatus> cached_scan) {
  Entry e;
  e.kind = item.is_folder() ? store::EntryKind::kFolder : store::EntryKind::kFile;
  e.id = item.entry_id;
  e.name = item.name;
  e.parent_id = listed_folder_id;
  e.updated_at = item.modified_at;
  e.connector = item_connector(mount, item);
  if (!item.is_folder()) {
    e.size_bytes = item.size.value_or(0);
    if (item.kind == DriveItemKind::kNativeDocument) {
      e.content_type = item.export_formats.empty() ? std::string("application/pdf") : item.export_formats.front();
    } else {
      e.content_type = item.mime_type && !item.mime_type->empty() ? *item.mime_type
                                                                  : std::string("application/octet-stream");
    }
    e.available = item.kind != DriveItemKind::kUnopenable;
    e.scan_status = cached_scan;
  }
  return e;
}

std::string drive_entry_id(std::string_view mount_id, std::string_view provider_item_id) {
  return fmt::format("ext.{}.{}", mount_id, base64url_encode(provider_item_id));
}

FileResult<std::optional<std::string>> decode_drive_cursor(const std::optional<std::string>& cursor) {
  if (!cursor || cursor->empty()) return std::optional<std::string>();
  auto bytes = base64url_decode(*cursor);
  std::string token;
  if (bytes) token.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!bytes || !is_valid_utf8(token))
    return fail(FileError::refusal(422, "validation_failed", "invalid cursor"));
  return std::optional<std::string>(std::move(token));
}

std::string encode_drive_cursor(std::string_view token) { return base64url_encode(token); }

ConnectorFolderState connector_folder_state(const MountContext& context) {
  return ConnectorFolderState{context.mount.id, context.mount.access, context.mount.web_url};
}

File file_entry_view(const store::FileRecord& file, std::string_view root_name,
                     std::span<const store::FolderRecord> chain, const ContentRights& rights) {
  File view;
  view.id = file.id;
  view.workspace_id = file.workspace_id;
  view.parent_id = file.parent_id;
  view.name = file.name;
  view.path = folder_breadcrumbs(root_name, chain);
  view.capabilities = folder_capabilities(rights, chain);
  view.size_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, file.size_bytes));
  view.content_type = file.content_type;
  view.current_version = file.current_version;
  view.current_version_id = file.current_version_id;
  view.served_version = file.served_version;
  view.served_version_id = file.served_version_id;
  view.scan_status = file.scan_status;
  view.revision = static_cast<std::uint64_t>(std::max<std::int64_t>(0, file.revision));
  view.status = file.status;
  view.created_by = file.created_by;
  view.created_at = file.created_at;
  view.updated_by = file.updated_by;
  view.updated_at = file.updated_at;
  return view;
}

FileError version_conflict_error(std::string_view current_version_id) {
  return FileError::refusal(412, "version_conflict", "the file has a newer version than the one this edit started from")
      .with_details(boost::json::object{{"current_version_id", current_version_id}});
}

std::string revision_etag(std::uint64_t revision) { return fmt::format("\"r{}\"", revision); }

}  // namespace ruk::files
