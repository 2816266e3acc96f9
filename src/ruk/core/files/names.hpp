// The names of a space's file tree: what a folder or file may be called, the name key under which
// names are compared, the claims that keep a name unique in its folder, numbered free names, and
// the error of a taken name. Pure functions.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ruk/core/files/file_error.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"

namespace ruk::files {

// The name trimmed of Unicode white space, or 422 "invalid_name" with field "name" and the reason
// "required", "too_long" (more than 255 characters), "name_reserved" ("." or ".."),
// "name_has_slash" or "control_characters", checked in this order.
[[nodiscard]] FileResult<std::string> validate_entry_name(std::string_view name);

// NFC, then the full lower-case mapping.
[[nodiscard]] std::string name_key_of(std::string_view name);

// The claims of a folder's and of a file's name in their parent.
[[nodiscard]] store::NameClaim name_lookup_key(const store::FolderRecord& folder);
[[nodiscard]] store::NameClaim file_name_claim(const store::FileRecord& file);

// 409 "name_taken" with details {"existing_id": the holder}.
[[nodiscard]] FileError name_taken_error(std::string_view existing_id);

// report.pdf and 2 give "report (2).pdf"; notes and .env give "notes (2)" and ".env (2)".
[[nodiscard]] std::string numbered_name(std::string_view name, std::string_view number);
// The first of the names numbered 2 to 100 whose key is not taken.
[[nodiscard]] std::optional<std::string> first_free_numbered_name(std::string_view name,
                                                                  const std::set<std::string>& taken_keys);

// Whether a name is a flow file's: it ends in ".ruk-flow.yaml" or ".ruk-workflow.yaml", letters
// compared without regard to ASCII case.
[[nodiscard]] bool is_flow_file_name(std::string_view name);

}  // namespace ruk::files
