#include "ruk/api/http/files/file_views.hpp"

#include <boost/json/array.hpp>

#include "ruk/base/time.hpp"

namespace ruk::api::files {
namespace {

namespace bj = boost::json;
using ruk::files::EntryCapabilities;
using ruk::files::EntryConnector;
using ruk::files::PathSegment;

bj::string_view text(std::string_view s) { return {s.data(), s.size()}; }

bj::value time_value(Instant t) { return bj::value(text(format_rfc3339(t))); }

bj::array path_value(const std::vector<PathSegment>& path) {
  bj::array out;
  out.reserve(path.size());
  for (const auto& segment : path) {
    bj::object o;
    o.emplace("id", text(segment.id));
    o.emplace("name", text(segment.name));
    out.emplace_back(std::move(o));
  }
  return out;
}

bj::object capabilities_value(const EntryCapabilities& c) {
  bj::object o;
  o.emplace("write", c.write);
  o.emplace("rename", c.rename);
  o.emplace("move", c.move);
  o.emplace("trash", c.trash);
  o.emplace("versions", c.versions);
  o.emplace("restore_version", c.restore_version);
  o.emplace("download", c.download);
  return o;
}

bj::object connector_value(const EntryConnector& c) {
  bj::object o;
  o.emplace("provider", text(c.provider));
  o.emplace("mount_id", text(c.mount_id));
  if (c.web_url) o.emplace("web_url", text(*c.web_url));
  o.emplace("native_document", c.native_document);
  if (c.native_type) o.emplace("native_type", text(*c.native_type));
  if (!c.export_formats.empty()) {
    bj::array formats;
    for (const auto& f : c.export_formats) formats.emplace_back(text(f));
    o.emplace("export_formats", std::move(formats));
  }
  return o;
}

// The space is written under its user-facing key first, then under its own.
void put_space(bj::object& o, const std::string& space_id) {
  o.emplace("space_id", text(space_id));
  o.emplace("workspace_id", text(space_id));
}

}  // namespace

std::string revision_etag(std::uint64_t revision) { return "\"r" + std::to_string(revision) + "\""; }

bj::object folder_to_value(const ruk::files::Folder& folder) {
  bj::object o;
  o.emplace("id", text(folder.id));
  put_space(o, folder.workspace_id);
  o.emplace("parent_id", text(folder.parent_id));
  o.emplace("name", text(folder.name));
  o.emplace("path", path_value(folder.path));
  o.emplace("source", text(folder.source));
  if (folder.connector) o.emplace("connector", connector_value(*folder.connector));
  o.emplace("capabilities", capabilities_value(folder.capabilities));
  o.emplace("revision", static_cast<std::int64_t>(folder.revision));
  o.emplace("created_by", text(folder.created_by));
  o.emplace("created_at", time_value(folder.created_at));
  o.emplace("updated_at", time_value(folder.updated_at));
  return o;
}

bj::object file_to_value(const ruk::files::File& file) {
  bj::object o;
  o.emplace("id", text(file.id));
  put_space(o, file.workspace_id);
  o.emplace("parent_id", text(file.parent_id));
  o.emplace("name", text(file.name));
  o.emplace("path", path_value(file.path));
  o.emplace("source", text(file.source));
  if (file.connector) o.emplace("connector", connector_value(*file.connector));
  o.emplace("capabilities", capabilities_value(file.capabilities));
  o.emplace("size_bytes", file.size_bytes);
  o.emplace("content_type", text(file.content_type));
  o.emplace("current_version", file.current_version);
  o.emplace("current_version_id", text(file.current_version_id));
  if (file.served_version) o.emplace("served_version", *file.served_version);
  if (file.served_version_id) o.emplace("served_version_id", text(*file.served_version_id));
  o.emplace("scan_status", text(store::to_text(file.scan_status)));
  if (file.dimensions) {
    bj::object d;
    d.emplace("width", file.dimensions->width);
    d.emplace("height", file.dimensions->height);
    o.emplace("dimensions", std::move(d));
  }
  o.emplace("revision", static_cast<std::int64_t>(file.revision));
  o.emplace("status", text(store::to_text(file.status)));
  o.emplace("created_by", text(file.created_by));
  o.emplace("created_at", time_value(file.created_at));
  o.emplace("updated_by", text(file.updated_by));
  o.emplace("updated_at", time_value(file.updated_at));
  return o;
}

bj::object entry_to_value(const ruk::files::Entry& entry) {
  bj::object o;
  o.emplace("kind", text(store::to_text(entry.kind)));
  o.emplace("id", text(entry.id));
  o.emplace("name", text(entry.name));
  o.emplace("parent_id", text(entry.parent_id));
  o.emplace("updated_at", time_value(entry.updated_at));
  if (entry.updated_by) o.emplace("updated_by", text(*entry.updated_by));
  if (entry.size_bytes) o.emplace("size_bytes", *entry.size_bytes);
  if (entry.content_type) o.emplace("content_type", text(*entry.content_type));
  if (entry.scan_status) o.emplace("scan_status", text(store::to_text(*entry.scan_status)));
  if (entry.available) o.emplace("available", *entry.available);
  if (entry.current_version) o.emplace("current_version", *entry.current_version);
  if (entry.connector) o.emplace("connector", connector_value(*entry.connector));
  return o;
}

bj::object entry_list_to_value(const ruk::files::EntryList& list) {
  bj::object o;
  bj::array items;
  items.reserve(list.items.size());
  for (const auto& entry : list.items) items.emplace_back(entry_to_value(entry));
  o.emplace("items", std::move(items));
  if (list.next_cursor) o.emplace("next_cursor", text(*list.next_cursor));
  if (list.parent) o.emplace("parent", folder_to_value(*list.parent));
  o.emplace("path", path_value(list.path));
  if (list.connector) {
    bj::object c;
    c.emplace("mount_id", text(list.connector->mount_id));
    c.emplace("access", text(ruk::files::mount_access_word(list.connector->access)));
    if (list.connector->web_url) c.emplace("web_url", text(*list.connector->web_url));
    o.emplace("connector", std::move(c));
  }
  return o;
}

bj::object trash_item_to_value(const ruk::files::TrashItemView& item) {
  const auto& r = item.record;
  bj::object o;
  o.emplace("id", text(r.id));
  o.emplace("kind", text(store::to_text(r.kind)));
  o.emplace("name", text(r.name));
  o.emplace("original_parent_id", text(r.original_parent_id));
  o.emplace("original_path", path_value(item.original_path));
  o.emplace("trashed_by", text(r.trashed_by));
  o.emplace("trashed_at", time_value(r.trashed_at));
  o.emplace("purge_after", time_value(r.purge_after));
  return o;
}

}  // namespace ruk::api::files
