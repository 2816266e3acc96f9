// The input records of the tools whose inputs are read strictly (web, help, skills, files), as the
// strict reader takes them: field names in declaration order, types and presence. Constants only.
#pragma once

#include <array>
#include <string_view>

#include "ruk/core/agent/strict_tool_input.hpp"

namespace ruk::agent::inputs {

inline constexpr std::array<std::string_view, 4> kFreshnessNames = {"day", "week", "month", "year"};
inline constexpr std::array<std::string_view, 6> kCheckKindNames = {"workflow",  "connections", "app_manifest",
                                                                    "dashboard", "collection",  "board"};

inline constexpr std::array<InputField, 3> kWebSearchFields = {{
    {"query", InputType::kText, Presence::kRequired},
    {"count", InputType::kUnsigned32, Presence::kOptional},
    {"freshness", InputType::kVariant, Presence::kOptional, kFreshnessNames},
}};
inline constexpr InputRecord kWebSearch{"SearchInput", kWebSearchFields};

inline constexpr std::array<InputField, 1> kFetchFields = {{{"url", InputType::kText, Presence::kRequired}}};
inline constexpr InputRecord kFetch{"FetchInput", kFetchFields};

inline constexpr std::array<InputField, 1> kHelpSearchFields = {{{"query", InputType::kText, Presence::kRequired}}};
inline constexpr InputRecord kHelpSearch{"SearchInput", kHelpSearchFields};

inline constexpr std::array<InputField, 2> kHelpReadFields = {{
    {"page", InputType::kText, Presence::kRequired},
    {"section", InputType::kText, Presence::kRequired},
}};
inline constexpr InputRecord kHelpRead{"ReadInput", kHelpReadFields};

inline constexpr std::array<InputField, 3> kSkillReadFields = {{
    {"skill", InputType::kText, Presence::kRequired},
    {"file", InputType::kText, Presence::kDefaulted},
    {"offset", InputType::kUnsigned64, Presence::kDefaulted},
}};
inline constexpr InputRecord kSkillRead{"ReadInput", kSkillReadFields};

inline constexpr std::array<InputField, 3> kListFilesFields = {{
    {"folder_id", InputType::kText, Presence::kOptional},
    {"cursor", InputType::kText, Presence::kOptional},
    {"workspace_id", InputType::kText, Presence::kOptional},
}};
inline constexpr InputRecord kListFiles{"ListFilesInput", kListFilesFields};

inline constexpr std::array<InputField, 3> kSearchWorkspaceFields = {{
    {"query", InputType::kText, Presence::kRequired},
    {"kind", InputType::kText, Presence::kOptional},
    {"workspace_id", InputType::kText, Presence::kOptional},
}};
inline constexpr InputRecord kSearchWorkspace{"SearchWorkspaceInput", kSearchWorkspaceFields};

inline constexpr std::array<InputField, 2> kSearchFilesFields = {{
    {"query", InputType::kText, Presence::kRequired},
    {"workspace_id", InputType::kText, Presence::kOptional},
}};
inline constexpr InputRecord kSearchFiles{"SearchFilesInput", kSearchFilesFields};

inline constexpr std::array<InputField, 2> kFileRefFields = {{
    {"file_id", InputType::kText, Presence::kRequired},
    {"workspace_id", InputType::kText, Presence::kOptional},
}};
inline constexpr InputRecord kFileRef{"FileRefInput", kFileRefFields};

inline constexpr std::array<InputField, 4> kReadFileFields = {{
    {"file_id", InputType::kText, Presence::kRequired},
    {"offset", InputType::kSigned64, Presence::kOptional},
    {"max_chars", InputType::kSigned64, Presence::kOptional},
    {"workspace_id", InputType::kText, Presence::kOptional},
}};
inline constexpr InputRecord kReadFile{"ReadFileInput", kReadFileFields};

inline constexpr std::array<InputField, 4> kCheckFileFields = {{
    {"file_id", InputType::kText, Presence::kOptional},
    {"content", InputType::kText, Presence::kOptional},
    {"kind", InputType::kVariant, Presence::kOptional, kCheckKindNames},
    {"path", InputType::kText, Presence::kOptional},
}};
inline constexpr InputRecord kCheckFile{"CheckFileInput", kCheckFileFields};

inline constexpr InputRecord kNoInput{"NoInput", {}};

}  // namespace ruk::agent::inputs
