// What the sandbox service says about a session: subjects, progress chunks, replies, the stored
// size and the environment errors of a stopped session.
#include <gtest/gtest.h>

#include "ruk/core/sandbox/session_messages.hpp"

namespace ruk::sandbox {
namespace {

TEST(SessionMessages, SubjectsAndRecords) {
  EXPECT_EQ(session_subject("s1", SessionRequest::kInterrupt), "ruk.sandbox.v1.session.s1.interrupt");
  EXPECT_EQ(session_subject("s1", SessionRequest::kAppTool), "ruk.sandbox.v1.session.s1.app_tool");

  auto minimal = parse_session_reply(R"({"output":"","is_error":false,"unknown":1})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->exit_code);
  EXPECT_FALSE(minimal->timed_out || minimal->truncated || minimal->restarted || minimal->dispatched);
  EXPECT_FALSE(minimal->saved || minimal->pending);
  EXPECT_EQ(parse_session_reply(R"({"output":"","is_error":false,"exit_code":-1})")->exit_code, -1);
  EXPECT_EQ(parse_session_reply(R"(["out", true, 2, true])")->exit_code, 2);
  for (const char* bad : {R"({"output":""})", R"({"output":"","is_error":false,"exit_code":2147483648})",
                          R"({"output":"","output":"x","is_error":false})"})
    EXPECT_FALSE(parse_session_reply(bad)) << bad;

  EXPECT_EQ(*parse_progress_chunk(R"( {"stream":"stdout","data":"hi"} )"), (ProgressChunk{"stdout", "hi"}));
  EXPECT_FALSE(parse_progress_chunk(R"({"stream":"stdout","data":"hi"} {"stream":"x","data":""})"));

  EXPECT_EQ(*parse_stored_tier(R"({"tier":"m-2"})"), "m-2");
  EXPECT_FALSE(*parse_stored_tier(R"({"tier":null})"));
  EXPECT_FALSE(parse_stored_tier(R"({"tier":"Large"})"));
  EXPECT_EQ(display_path("//a/b/c.txt"), "/a/b/c.txt");
}

TEST(SessionMessages, EnvironmentErrors) {
  auto not_found = environment_error("environment_not_found", std::nullopt);
  ASSERT_TRUE(not_found);
  EXPECT_EQ(not_found->status(), 404);
  EXPECT_EQ(not_found->message(), "there is no sandbox environment named \"\"");
  EXPECT_EQ(environment_error("environment_not_allowed", "tools")->message(),
            "the environment \"tools\" isn't available in this space");
  EXPECT_EQ(environment_error("environment_not_ready", "t")->status(), 409);
  EXPECT_FALSE(environment_error("sandbox_busy", "t"));
}

}  // namespace
}  // namespace ruk::sandbox
