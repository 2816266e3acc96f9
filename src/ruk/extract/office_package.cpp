#include "ruk/extract/office_package.hpp"

#include <zip.h>

#include "ruk/extract/xml_reader.hpp"

namespace ruk::extract {

void DocumentArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

Result<DocumentArchive, ExtractError> DocumentArchive::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return fail(ExtractError::kUnreadable);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    return fail(ExtractError::kUnreadable);
  }
  std::unique_ptr<zip, Closer> owned(archive);
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  if (entries < 0) return fail(ExtractError::kUnreadable);
  if (static_cast<std::uint64_t>(entries) > kMaxPackageEntries) return fail(ExtractError::kTooLarge);
  return DocumentArchive(std::move(owned));
}

Result<std::optional<std::string>, ExtractError> DocumentArchive::read(std::string_view name) {
  const std::string wanted(name);
  const zip_int64_t index = zip_name_locate(archive_.get(), wanted.c_str(), 0);
  if (index < 0) return std::optional<std::string>();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
    return fail(ExtractError::kUnreadable);
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
    return fail(ExtractError::kUnreadable);
  const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
  const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 && stat.comp_size > 0 ? stat.comp_size : 1;
  if (declared > kMaxPartBytes || declared / compressed > kMaxPartRatio || bytes_read_ + declared > kMaxPackageBytes)
    return fail(ExtractError::kTooLarge);

  zip_file_t* file = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return fail(ExtractError::kUnreadable);
  std::string bytes;
  bytes.reserve(declared);
  char buffer[65'536];
  bool failed = false;
  // One byte past the limit tells an understated size from an exact one.
  while (bytes.size() <= kMaxPartBytes) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  if (failed) return fail(ExtractError::kUnreadable);
  bytes_read_ += bytes.size();
  if (bytes.size() > kMaxPartBytes || bytes_read_ > kMaxPackageBytes) return fail(ExtractError::kTooLarge);
  return std::optional<std::string>(std::move(bytes));
}

Result<std::vector<PartRelationship>, ExtractError> DocumentArchive::relationships(std::string_view part) {
  const auto slash = part.rfind('/');
  const std::string rels_name = slash == std::string_view::npos
                                    ? "_rels/" + std::string(part) + ".rels"
                                    : std::string(part.substr(0, slash)) + "/_rels/" +
                                          std::string(part.substr(slash + 1)) + ".rels";
  const auto bytes = RUK_TRY(read(rels_name));
  std::vector<PartRelationship> relationships;
  if (!bytes) return relationships;
  XmlReader reader(*bytes);
  while (auto event = reader.next()) {
    if (event->kind != XmlEvent::Kind::kStart && event->kind != XmlEvent::Kind::kEmpty) continue;
    if (local_name(event->name) != "Relationship") continue;
    if (xml_attribute(*event, "TargetMode") == "External") continue;
    auto id = xml_attribute(*event, "Id");
    auto type = xml_attribute(*event, "Type");
    auto target = xml_attribute(*event, "Target");
    if (!id || !type || !target) continue;
    relationships.push_back(PartRelationship{std::move(*id), std::move(*type), resolve_target(part, *target)});
  }
  if (!reader.ok()) return fail(ExtractError::kUnreadable);
  return relationships;
}

std::vector<std::string> DocumentArchive::names() const {
  std::vector<std::string> names;
  const zip_int64_t entries = zip_get_num_entries(archive_.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), 0);
    names.emplace_back(name == nullptr ? "" : name);
  }
  return names;
}

bool relationship_type_is(std::string_view type, std::string_view word) {
  const auto slash = type.rfind('/');
  return (slash == std::string_view::npos ? type : type.substr(slash + 1)) == word;
}

std::string resolve_target(std::string_view part, std::string_view target) {
  std::vector<std::string_view> segments;
  auto push_segments = [&](std::string_view path, bool relative) {
    std::size_t at = 0;
    while (at <= path.size()) {
      const auto next = path.find('/', at);
      const auto segment = path.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
      if (!relative) {
        segments.push_back(segment);
      } else if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.push_back(segment);
      }
      if (next == std::string_view::npos) break;
      at = next + 1;
    }
  };
  if (target.starts_with('/')) return std::string(target.substr(1));
  const auto slash = part.rfind('/');
  if (slash != std::string_view::npos) push_segments(part.substr(0, slash), false);
  push_segments(target, true);
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  return out;
}

}  // namespace ruk::extract
