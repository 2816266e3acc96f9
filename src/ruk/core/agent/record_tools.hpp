// The record tools as the model sees them (list_collections, query_records, get_record,
// create_record, update_record, move_record) and their names in the same order. The list is built
// once per process and shared read-only.
#pragma once

#include <array>
#include <string_view>

#include <boost/json/array.hpp>

namespace ruk::agent {

inline constexpr std::array<std::string_view, 6> kRecordToolNames = {
    "list_collections", "query_records", "get_record", "create_record", "update_record", "move_record"};

[[nodiscard]] const boost::json::array& record_tool_definitions();
[[nodiscard]] bool is_record_tool(std::string_view name);

}  // namespace ruk::agent
