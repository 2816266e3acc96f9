#include "ruk/core/files/names.hpp"

#include <boost/json/object.hpp>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/store/name_key.hpp"

namespace ruk::files {

namespace {

constexpr std::size_t kMaxNameChars = 255;
constexpr std::string_view kLengthMessage = "a name has 1-255 characters";
constexpr std::string_view kSlashMessage = "a name can't contain slashes or control characters";

FileError invalid_name(std::string reason, std::string_view message) {
  FileError e = FileError::refusal(422, "invalid_name", std::string(message));
  e.field = "name";
  e.reason = std::move(reason);
  return e;
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

FileResult<std::string> validate_entry_name(std::string_view raw) {
  const std::string_view name = trim_unicode_whitespace(raw);
  if (name.empty()) return fail(invalid_name("required", kLengthMessage));
  if (count_code_points(name) > kMaxNameChars)
    return fail(invalid_name("too_long", kLengthMessage).with_details(boost::json::object{{"max", kMaxNameChars}}));
  if (name == "." || name == "..") return fail(invalid_name("name_reserved", "a name can't be . or .."));
  if (name.find_first_of("/\\") != std::string_view::npos) return fail(invalid_name("name_has_slash", kSlashMessage));
  if (has_control_characters(name)) return fail(invalid_name("control_characters", kSlashMessage));
  return std::string(name);
}

std::string name_key_of(std::string_view name) { return store::make_name_key(name); }

store::NameClaim name_lookup_key(const store::FolderRecord& folder) {
  return store::NameClaim{folder.organisation_id, folder.workspace_id, folder.parent_id, name_key_of(folder.name),
                          folder.id,              store::EntryKind::kFolder};
}

store::NameClaim file_name_claim(const store::FileRecord& file) {
  return store::NameClaim{file.organisation_id, file.workspace_id, file.parent_id, name_key_of(file.name),
                          file.id,              store::EntryKind::kFile};
}

FileError name_taken_error(std::string_view existing_id) {
  return FileError::refusal(409, "name_taken", "an entry with this name already exists here")
      .with_details(boost::json::object{{"existing_id", existing_id}});
}

std::string numbered_name(std::string_view name, std::string_view number) {
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) {
    return std::string(name.substr(0, dot)) + " (" + std::string(number) + ")." + std::string(name.substr(dot + 1));
  }
  return std::string(name) + " (" + std::string(number) + ")";
}

std::optional<std::string> first_free_numbered_name(std::string_view name, const std::set<std::string>& taken_keys) {
  for (int n = 2; n <= 100; ++n) {
    std::string candidate = numbered_name(name, std::to_string(n));
    if (!taken_keys.contains(name_key_of(candidate))) return candidate;
  }
  return std::nullopt;
}

bool is_flow_file_name(std::string_view name) {
  return ends_with_ascii_ci(name, ".ruk-flow.yaml") || ends_with_ascii_ci(name, ".ruk-workflow.yaml");
}

}  // namespace ruk::files
