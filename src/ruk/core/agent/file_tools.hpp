// The file tools as the model sees them (list_files, search_files, search_workspace,
// get_file_info, check_file, read_file), the default file grants of a flow's agent step and the
// display path of a file. The lists are built once per process and shared read-only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>

namespace ruk::agent {

[[nodiscard]] const boost::json::array& file_tool_definitions();
// "files.read", "files.search", "files.write".
[[nodiscard]] std::vector<std::string> default_file_scopes();

// "/" + the name of each ancestor folder whose id is not "root", each followed by "/", then the
// file's name. Ancestors are (folder id, folder name) from the space's root down.
[[nodiscard]] std::string display_path(const std::vector<std::pair<std::string, std::string>>& ancestors,
                                       std::string_view name);

}  // namespace ruk::agent
