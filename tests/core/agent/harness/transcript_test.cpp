// The conversation as the coding agent is handed it: text of messages, the last person's message,
// a transcript within a budget and the paths of attached files.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/core/agent/harness/transcript.hpp"

namespace ruk::harness {
namespace {

boost::json::array parse_array(std::string_view json) { return boost::json::parse(json).as_array(); }

TEST(Transcript, PersonMessagesAndRendering) {
  const auto messages = parse_array(R"([
    {"role":"user","content":"first question"},
    {"role":"assistant","content":[{"type":"tool_use","name":"Bash"},{"type":"tool_use","name":"Read"}]},
    {"role":"user","content":[{"type":"text","text":"<ruk_context>only context</ruk_context>"}]},
    {"role":"user","content":[{"type":"text","text":"<ruk_names>x</ruk_names>"}]},
    {"role":"assistant","content":"  done  "}
  ])");
  const std::span<const boost::json::value> all(messages.data(), messages.size());
  EXPECT_EQ(last_person_message(all), 0u);

  std::size_t budget = 10'000;
  EXPECT_EQ(render_transcript(all, all.size(), budget),
            "<user>\nfirst question\n</user>\n"
            "<assistant>\n\n[used the Bash tool]\n\n[used the Read tool]\n</assistant>\n"
            "<user>\n<ruk_names>x</ruk_names>\n</user>\n"
            "<assistant>\ndone\n</assistant>\n");
  std::size_t small = 10;
  EXPECT_EQ(render_transcript(all, all.size(), small), "[earlier messages left out]\n");
  EXPECT_EQ(small, 10u);
  std::size_t shared = 40;
  EXPECT_EQ(render_transcript(all, all.size(), shared), "[earlier messages left out]\n<assistant>\ndone\n</assistant>\n");
  EXPECT_EQ(shared, 40u - std::string("<assistant>\ndone\n</assistant>\n").size());
}

TEST(Transcript, AttachedFilePaths) {
  const auto blocks = parse_array(R"([
    {"type":"text","text":"<attached_files><file path=\"a &amp;quot; b.txt\"/><file path=\"c&lt;d\"/></attached_files>"},
    {"type":"text","text":"<attached_files></attached_files>"},
    {"type":"text","text":"path=\"not an attachment\""}
  ])");
  EXPECT_EQ(attached_file_paths(std::span<const boost::json::value>(blocks.data(), blocks.size())),
            (std::vector<std::string>{"a &quot; b.txt", "c<d"}));
}

}  // namespace
}  // namespace ruk::harness
