#include "ruk/core/agent/strict_tool_input.hpp"

#include <gtest/gtest.h>

#include "ruk/base/json.hpp"
#include "ruk/core/agent/tool_input_records.hpp"

namespace ruk::agent {
namespace {

// Each input read against its record: the normalised fields, or the reader's one-line error.
TEST(StrictToolInput, ReadsOrNamesTheProblem) {
  struct Case {
    const InputRecord& record;
    std::string_view input;
    std::string_view answer;  // the fields as compact JSON, or the error
  } const cases[] = {
      {inputs::kSearchFiles, R"({"query":"report","limit":5})",
       "unknown field `limit`, expected `query` or `workspace_id`"},
      {inputs::kFileRef, R"({"file_id":"f1","x":1})", "unknown field `x`, expected `file_id` or `workspace_id`"},
      {inputs::kFetch, R"({"url":"https://a","b":1})", "unknown field `b`, expected `url`"},
      {inputs::kReadFile, R"({"file_id":"f1","when":1})",
       "unknown field `when`, expected one of `file_id`, `offset`, `max_chars`, `workspace_id`"},
      {inputs::kNoInput, R"({"a":1})", "unknown field `a`, there are no fields"},
      {inputs::kNoInput, R"({})", "{}"},
      {inputs::kReadFile, R"({})", "missing field `file_id`"},
      {inputs::kListFiles, R"({})", "{}"},
      {inputs::kCheckFile, R"({})", "{}"},
      {inputs::kListFiles, R"({"folder_id":null,"cursor":"c"})", R"({"cursor":"c"})"},
      {inputs::kReadFile, R"({"file_id":"f1","max_chars":-5})", R"({"file_id":"f1","max_chars":-5})"},
      {inputs::kReadFile, R"({"file_id":"f1","max_chars":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {inputs::kReadFile, R"({"file_id":"f1","offset":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {inputs::kReadFile, R"({"file_id":7})", "invalid type: integer `7`, expected a string"},
      {inputs::kReadFile, R"({"file_id":null})", "invalid type: null, expected a string"},
      {inputs::kReadFile, R"(["f1",null,10,null])", R"({"file_id":"f1","max_chars":10})"},
      {inputs::kListFiles, R"(["a"])", "invalid length 1, expected struct ListFilesInput with 3 elements"},
      {inputs::kFetch, R"("https://a")", "invalid type: string \"https://a\", expected struct FetchInput"},
      {inputs::kCheckFile, R"({"kind":"flow"})",
       "unknown variant `flow`, expected one of `workflow`, `connections`, `app_manifest`, `dashboard`, "
       "`collection`, `board`"},
      {inputs::kCheckFile, R"({"kind":{"board":null}})", R"({"kind":"board"})"},
      {inputs::kCheckFile, R"({"kind":{}})", "invalid type: map, expected map with a single key"},
      {inputs::kCheckFile, R"({"kind":3})", "invalid type: integer `3`, expected string or map"},
      {inputs::kWebSearch, R"({"query":"q","count":5,"freshness":"week"})",
       R"({"query":"q","count":5,"freshness":"week"})"},
      {inputs::kWebSearch, R"({"query":"q","freshness":null})", R"({"query":"q"})"},
      {inputs::kWebSearch, R"({"query":"q","freshness":"hour"})",
       "unknown variant `hour`, expected one of `day`, `week`, `month`, `year`"},
      {inputs::kWebSearch, R"({"query":"q","count":-1})", "invalid value: integer `-1`, expected u32"},
      {inputs::kWebSearch, R"({"query":"q","count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {inputs::kSkillRead, R"({"skill":"s","file":null})", "invalid type: null, expected a string"},
      {inputs::kHelpRead, R"({"page":"p"})", "missing field `section`"},
  };
  for (const auto& c : cases) {
    const auto read = read_strict_input(json::parse(c.input).value(), c.record);
    EXPECT_EQ(read ? json::write(*read) : read.error(), c.answer) << c.input;
  }
}

}  // namespace
}  // namespace ruk::agent
