// The coding agent's stored session: header forms, digests, the resume check and the limit that
// keeps a cut transcript from ever being resumed.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/base/tokens.hpp"
#include "ruk/core/agent/harness/session_record.hpp"
#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"

namespace ruk::harness {
namespace {

std::vector<boost::json::value> messages(std::initializer_list<const char*> texts) {
  std::vector<boost::json::value> out;
  for (const char* t : texts) out.push_back(boost::json::object{{"role", "user"}, {"content", t}});
  return out;
}

TEST(SessionRecord, HeaderFormsAndDigests) {
  EXPECT_EQ(prefix_digest({}), sha256_hex(std::string_view()));
  EXPECT_NE(prefix_digest(messages({"a"})), prefix_digest(messages({"b"})));

  const auto seen = messages({"hi", "there"});
  SessionHeader header = new_session_header("s-1", seen, messages({"reply"}));
  EXPECT_EQ(header.seen, 2u);
  EXPECT_EQ(header_line(header).find("withdrawn"), std::string::npos);
  header.withdrawn = {"w"};
  const std::string line = header_line(header);
  EXPECT_TRUE(line.ends_with(R"(,"withdrawn":["w"]})")) << line;
  auto parsed = parse_session_text(line + "\nbody\nlines");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->header, header);
  EXPECT_EQ(parsed->body, "body\nlines");

  auto array_form = parse_session_text(R"( ["s-2", 3, "p", []] )" "\n");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(array_form->header.seen, 3u);
  EXPECT_TRUE(array_form->header.withdrawn.empty());

  for (const char* bad : {R"({"session_id":"s"})", "no newline", R"({"session_id":"s","session_id":"t","seen":1,"prefix":"p","own":[]})",
                          R"(["s", 1, "p", []] x)"}) {
    EXPECT_FALSE(parse_session_text(std::string(bad) + (std::string_view(bad) == "no newline" ? "" : "\n"))) << bad;
  }
}

TEST(SessionRecord, ResumeOnlyWhatStillFits) {
  const auto seen = messages({"q1", "a1"});
  const auto reply = messages({"harness reply"});
  SessionHeader header = new_session_header("s", seen, reply);

  std::vector<boost::json::value> conversation = seen;
  conversation.push_back(reply[0]);
  conversation.push_back(messages({"new question"})[0]);
  auto since = resume_check(header, conversation);
  ASSERT_TRUE(since);
  EXPECT_EQ(*since, messages({"new question"}));

  EXPECT_FALSE(resume_check(header, messages({"q1"}))) << "fewer messages than seen";
  EXPECT_FALSE(resume_check(header, messages({"q1 edited", "a1", "harness reply"}))) << "an edited start";
  std::vector<boost::json::value> without_reply = seen;
  without_reply.push_back(messages({"other"})[0]);
  EXPECT_FALSE(resume_check(header, without_reply)) << "the harness's reply was deleted";

  header.own.push_back(header.own.front());  // two equal replies need two matching messages
  conversation.pop_back();
  EXPECT_FALSE(resume_check(header, conversation));
  conversation.push_back(reply[0]);
  EXPECT_EQ(resume_check(header, conversation)->size(), 0u);
}

TEST(SessionRecord, SavedUpToTheLimitAndNeverResumedCut) {
  blob::MemoryBlobStore blobs;
  const SessionHeader header = new_session_header("s", {}, {});
  save_session(blobs, "k", StoredSession{header, std::string(kMaxSessionBody, 'x')});
  auto loaded = load_session(blobs, "k");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->body.size(), kMaxSessionBody);

  save_session(blobs, "k", StoredSession{header, std::string(kMaxSessionBody + 1, 'x')});
  EXPECT_FALSE(load_session(blobs, "k")) << "the longer body deletes the record";

  // A record someone stored too long anyway counts as absent.
  auto long_text = blob::stream_of_chunks({header_line(header) + "\n", std::string(kMaxSessionBody + 1, 'y')});
  ASSERT_TRUE(blobs.put_blob("k2", *long_text, std::nullopt));
  EXPECT_FALSE(load_session(blobs, "k2"));
  save_session(blobs, "k", std::nullopt);
  EXPECT_FALSE(load_session(blobs, "k"));
}

}  // namespace
}  // namespace ruk::harness
