#include "ruk/core/agent/record_tools.hpp"

#include <algorithm>

#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

bj::object nullable_string(std::string_view description) { return nullable_schema(string_schema(), description); }
bj::object nullable_integer(std::string_view description) {
  return nullable_schema(bj::object{{"type", "integer"}}, description);
}

bj::array build_record_tools() {
  bj::array tools;
  tools.push_back(tool_definition("list_collections",
                                  "List this space's collections (tasks first): each one's name, label, fields with "
                                  "their types, which fields are indexed, and the boards over it.",
                                  bj::object{}));
  tools.push_back(tool_definition(
      "query_records",
      "Find records of a collection. Returns compact rows: the id, revision, title and indexed fields; more is true "
      "when others remain.",
      bj::object{
          {"collection", typed_schema("string", "The collection's name, such as tasks.")},
          {"filter",
           nullable_string("A JSON object {\"all\": [...]} of conditions on indexed fields, each {\"field\", \"op\", "
                           "\"value\"} or {\"any\": [...]}; op is eq, ne, gt, gte, lt, lte, contains, in, is_empty or "
                           "not_empty. null for every record.")},
          {"sort", nullable_string("A JSON list of up to 2 {\"field\", \"dir\": \"asc\" | \"desc\"} on indexed fields; "
                                   "null for oldest first.")},
          {"title_starts_with", nullable_string("Only records whose title starts with this, ignoring case.")},
          {"limit", nullable_integer("1 to 100; 50 when null.")},
          {"cursor", nullable_string("The cursor a previous call returned, with the same filter and sort.")},
      }));
  tools.push_back(tool_definition("get_record", "One record with every field, its links and its comments.",
                                  bj::object{{"collection", string_schema()}, {"record_id", string_schema()}}));
  tools.push_back(tool_definition(
      "create_record",
      "Create a record, checked against the collection's fields. With a board, it lands in the board's column where "
      "the board puts new cards.",
      bj::object{
          {"collection", string_schema()},
          {"fields", typed_schema("string", "A JSON object of values by field key, as list_collections describes them; "
                                            "a person is {\"user_id\": ...}.")},
          {"board", nullable_string("A board over the collection, by title or file id; null for none.")},
          {"column", nullable_string("With a board: its column's name; null for its first.")},
      }));
  tools.push_back(tool_definition(
      "update_record", "Change a record's fields, add a comment, or both.",
      bj::object{
          {"collection", string_schema()},
          {"record_id", string_schema()},
          {"fields", nullable_string("A JSON object of the values to change by field key; null clears a field. null "
                                     "changes no field.")},
          {"comment", nullable_string("Markdown to add as a comment; null for none.")},
          {"revision", nullable_integer("The revision you last read: the change is refused if the record changed "
                                        "since. null to change it as it is now.")},
      }));
  tools.push_back(tool_definition(
      "move_record",
      "Move a record's card on a board: into a column, which sets the field the board groups by, and after or before "
      "another card of it. Flows watching the board start as they would for the person's own move.",
      bj::object{
          {"collection", string_schema()},
          {"record_id", string_schema()},
          {"board", typed_schema("string", "The board, by title or file id.")},
          {"column", typed_schema("string", "The column's name.")},
          {"after", nullable_string("The id of the card it goes below; null with before null puts it at the bottom.")},
          {"before", nullable_string("The id of the card it goes above.")},
      }));
  return tools;
}

}  // namespace

const bj::array& record_tool_definitions() {
  static const bj::array tools = build_record_tools();
  return tools;
}

bool is_record_tool(std::string_view name) {
  return std::find(kRecordToolNames.begin(), kRecordToolNames.end(), name) != kRecordToolNames.end();
}

}  // namespace ruk::agent
