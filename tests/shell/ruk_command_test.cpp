// The `ruk` executable driven as a child process, as a user or a script would: `ruk request`
// against a fresh data directory, its refusals and its exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/store/temp_dir.hpp"

namespace {

using ruk::store::testing::TempDir;

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class RukCommand : public ::testing::Test {
 protected:
  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  RunResult ruk(const std::string& arguments) {
    const auto out = dir_.path() / "out", err = dir_.path() / "err";
    const std::string command = "env -i USER=ada DBUS_SESSION_BUS_ADDRESS=disabled: '" + std::string(RUK_EXECUTABLE) +
                                "' " + arguments + " --data-dir '" + data_dir().string() + "' </dev/null >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  TempDir dir_;
};

TEST_F(RukCommand, AnUnservedPathAnswersNotFoundAndEnds) {
  auto run = ruk("request GET /v1/nothing-here");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, R"({"error":{"code":"not_found","message":"route not found"}})");
  EXPECT_NE(run.err.find(R"({"event":"head","headers":[["content-type","application/json"],)"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(R"("status":404})"), std::string::npos);
  EXPECT_EQ(run.err.find("Bearer"), std::string::npos) << "the session token is never printed";
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "ruk.sqlite3"));
}

TEST_F(RukCommand, TheBridgesRulesApply) {
  auto private_path = ruk("request GET /v1/auth/login");
  EXPECT_EQ(private_path.exit_code, 0);
  EXPECT_NE(private_path.err.find(R"({"event":"head","headers":[["content-type","application/json"]],"status":404})"),
            std::string::npos)
      << private_path.err;
  auto not_api = ruk("request GET /v1");
  EXPECT_EQ(not_api.exit_code, 1);
  EXPECT_NE(not_api.err.find(R"(ruk: "/v1" is not an API path)"), std::string::npos) << not_api.err;
}

// The caller's own view names the organisation; a space created with a body from a file is
// listed beside the default one.
TEST_F(RukCommand, SpacesAreCreatedAndListedFromTheCommandLine) {
  auto me = ruk("request GET /v1/me");
  ASSERT_EQ(me.exit_code, 0) << me.err;
  EXPECT_NE(me.err.find(R"("status":200)"), std::string::npos) << me.err;
  const auto marker = me.out.find(R"("organisation":{"id":")");
  ASSERT_NE(marker, std::string::npos) << me.out;
  const auto start = marker + std::string(R"("organisation":{"id":")").size();
  const std::string spaces = "/v1/organisations/" + me.out.substr(start, me.out.find('"', start) - start) + "/spaces";
  {
    std::ofstream body(dir_.path() / "space.json");
    body << R"({"name":"Research"})";
  }
  auto created = ruk("request POST " + spaces + " -H 'content-type: application/json' --data-binary @'" +
                     (dir_.path() / "space.json").string() + "'");
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_NE(created.err.find(R"("status":201)"), std::string::npos) << created.err << created.out;
  auto listed = ruk("request GET " + spaces);
  EXPECT_NE(listed.out.find(R"("name":"General")"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(R"("name":"Research")"), std::string::npos) << listed.out;
}

TEST_F(RukCommand, BadArgumentsPrintTheUsageAndSendNothing) {
  for (std::string arguments : {"request GET", "request GET /v1/x --data-binary", "request GET /v1/x -X",
                                "request GET /v1/x -H no-colon"}) {
    auto run = ruk(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_NE(run.err.find("Usage:"), std::string::npos) << arguments;
    EXPECT_FALSE(std::filesystem::exists(data_dir())) << arguments;
  }
}

TEST_F(RukCommand, AnOrganisationThatCannotStartExitsWithTwo) {
  std::filesystem::create_directories(data_dir());
  ASSERT_EQ(std::system(("sqlite3 '" + (data_dir() / "ruk.sqlite3").string() + "' 'PRAGMA user_version = 10'").c_str()),
            0);
  auto run = ruk("request GET /v1/x");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("ruk: the Local organisation didn't start: the database is at schema version 10, newer "
                         "than this build knows (9); update Ruk to open it"),
            std::string::npos)
      << run.err;
}

}  // namespace
