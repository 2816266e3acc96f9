#include "ruk/core/agent/file_tools.hpp"

#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::string_view kConnectedSpace =
    "A connected space's id from <ruk_connected_workspaces>; null for this chat's space.";

bj::array build_file_tools() {
  bj::array tools;
  tools.push_back(tool_definition(
      "list_files",
      "List the folders and files in a folder of this chat's space, or of a connected one, folders first, by name. "
      "Returns at most 100 entries and a next_cursor when there are more.",
      bj::object{
          {"folder_id", nullable_schema(string_schema(), "A folder id from an earlier result; null for the top of the space.")},
          {"cursor", nullable_schema(string_schema(), "next_cursor from a previous call.")},
          {"workspace_id", nullable_schema(string_schema(), kConnectedSpace)},
      }));
  tools.push_back(tool_definition(
      "search_files",
      "Find files and folders in this chat's space, and the connected ones it reads, whose name, or a word in it, "
      "starts with the query. Returns at most 50 matches with their paths.",
      bj::object{
          {"query", typed_schema("string", "1-100 characters.")},
          {"workspace_id", nullable_schema(string_schema(), kConnectedSpace)},
      }));
  tools.push_back(tool_definition(
      "search_workspace",
      "Search this chat's space, and the connected ones it reads, by meaning-bearing words: file names, the text "
      "inside files (text, PDF, Word, PowerPoint, Excel) and what was said in the space's shared conversations. "
      "Typos are forgiven; \"quoted words\" match a phrase and -word excludes one. Returns at most 20 results, best "
      "first, each with a snippet.",
      bj::object{
          {"query", typed_schema("string", "1-200 characters.")},
          {"kind", nullable_schema(bj::object{{"type", "string"}, {"enum", bj::array{"files", "conversations"}}},
                                   "Only files or only conversations; null for both.")},
          {"workspace_id",
           nullable_schema(string_schema(),
                           "Only this connected space's files; null for this chat's space and every connected one it reads.")},
      }));
  tools.push_back(tool_definition(
      "get_file_info",
      "Details of one file: name, path, size, type, versions, malware scan status, author and times.",
      bj::object{
          {"file_id", string_schema()},
          {"workspace_id", nullable_schema(string_schema(), kConnectedSpace)},
      }));
  tools.push_back(tool_definition(
      "check_file",
      "Check a flow file (*.ruk-flow.yaml, or *.ruk-workflow.yaml as earlier flows are named), a dashboard "
      "(*.ruk-dashboard.yaml), a collection (*.ruk-collection.yaml) or board (*.ruk-board.yaml), the space's "
      "connections.ruk.yaml or a space app manifest (*.ruk-app.toml) the way Ruk checks them when saving, without "
      "saving anything: a saved file by its id, or draft text. Returns each problem with its line, a hint and the "
      "product help section that describes that part of the format. Saving one of these files reports the same "
      "problems.",
      bj::object{
          {"file_id",
           nullable_schema(string_schema(), "A saved file, checked at its readable version; null to check content instead.")},
          {"content", nullable_schema(string_schema(), "Draft text to check; null to check file_id.")},
          {"kind", nullable_schema(bj::object{{"type", "string"},
                                              {"enum", bj::array{"workflow", "connections", "app_manifest", "dashboard",
                                                                 "collection", "board"}}},
                                   "What the file is (workflow means a flow file); null to tell from path or the file's name.")},
          {"path", nullable_schema(string_schema(),
                                   "Where the draft would be saved, such as Finance/intake.ruk-flow.yaml or "
                                   "kanban/kanban.ruk-app.toml; null if kind is given.")},
      }));
  tools.push_back(tool_definition(
      "read_file",
      "Read the text of a file: text, CSV, Markdown, JSON and code as they are; PDF, Word, PowerPoint (slides and "
      "speaker notes) and Excel (sheet values and formulas) as their extracted text. Returns up to max_chars "
      "characters from offset, whether it was truncated and the next offset. Other binary files can't be read.",
      bj::object{
          {"file_id", string_schema()},
          {"offset", nullable_schema(bj::object{{"type", "integer"}}, "Character offset to start at; null for the start.")},
          {"max_chars", nullable_schema(bj::object{{"type", "integer"}}, "At most 50000; null for 20000.")},
          {"workspace_id", nullable_schema(string_schema(), kConnectedSpace)},
      }));
  return tools;
}

}  // namespace

const bj::array& file_tool_definitions() {
  static const bj::array tools = build_file_tools();
  return tools;
}

std::vector<std::string> default_file_scopes() { return {"files.read", "files.search", "files.write"}; }

std::string display_path(const std::vector<std::pair<std::string, std::string>>& ancestors, std::string_view name) {
  std::string path = "/";
  for (const auto& [id, folder] : ancestors) {
    if (id == "root") continue;
    path += folder;
    path += '/';
  }
  path += name;
  return path;
}

}  // namespace ruk::agent
