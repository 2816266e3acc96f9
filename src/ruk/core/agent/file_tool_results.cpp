#include "ruk/core/agent/file_tool_results.hpp"

#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"

namespace ruk::agent {
namespace bj = boost::json;

void add_version_and_link(bj::object& item, std::string_view file_id, std::optional<std::int64_t> version) {
  item["version"] = version ? bj::value(*version) : bj::value(nullptr);
  item["link"] = version ? fmt::format("ruk-file:{}@{}", file_id, *version) : fmt::format("ruk-file:{}", file_id);
}

void mark_other_space_refs(ToolOutcome& output, std::string_view space_id, std::string_view conversation_space_id) {
  if (space_id == conversation_space_id) return;
  for (auto& ref : output.files) {
    if (auto* object = ref.if_object()) (*object)["workspace_id"] = space_id;
  }
}

std::string search_hit_path(std::optional<std::string_view> folder_path, std::string_view name) {
  std::string path;
  std::string_view rest = folder_path.value_or("");
  constexpr std::string_view kSeparator = " / ";
  while (!rest.empty()) {
    const std::size_t at = rest.find(kSeparator);
    const std::string_view piece = rest.substr(0, at);
    if (!piece.empty()) path += fmt::format("{}/", piece);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + kSeparator.size());
  }
  return fmt::format("/{}{}", path, name);
}

std::string_view entry_kind_text(bool is_file) { return is_file ? "file" : "folder"; }

std::optional<std::string> non_blank(std::optional<std::string> text) {
  if (!text || trim_unicode_whitespace(*text).empty()) return std::nullopt;
  return text;
}

std::string or_space_id(std::optional<std::string> space_id, std::string_view fallback) {
  return space_id ? std::move(*space_id) : std::string(fallback);
}

}  // namespace ruk::agent
