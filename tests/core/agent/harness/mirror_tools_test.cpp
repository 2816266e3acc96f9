// The mirrored tools against real bash in a private directory standing for the sandbox's
// /workspace, and against a recording shell where only the command's shape matters.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include <boost/json.hpp>

#include "core/store/temp_dir.hpp"
#include "ruk/core/agent/harness/mirror_tools.hpp"

namespace ruk::harness {
namespace {

using store::testing::TempDir;

// Runs each command with bash under `timeout`, as the sandbox's shell would.
class LocalBash final : public HarnessShell {
 public:
  explicit LocalBash(std::filesystem::path dir) : dir_(std::move(dir)) {}
  int runs = 0;
  Result<ExecOutput, std::string> exec(std::string_view command, std::optional<std::chrono::milliseconds> limit,
                                       bool) override {
    ++runs;
    const auto script = dir_ / ".command.sh";
    std::ofstream(script) << command;
    const std::string line = "timeout " + std::to_string(limit ? limit_seconds(*limit) : 60) + " bash '" +
                             script.string() + "' 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return fail(std::string("bash couldn't start"));
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ExecOutput{std::move(output), code, code == 124, false};
  }

 private:
  std::filesystem::path dir_;
};

// Answers one fixed output and remembers what it was asked.
class RecordingShell final : public HarnessShell {
 public:
  ExecOutput answer;
  std::vector<std::string> commands;
  std::vector<std::optional<std::chrono::milliseconds>> limits;
  Result<ExecOutput, std::string> exec(std::string_view command, std::optional<std::chrono::milliseconds> limit,
                                       bool) override {
    commands.emplace_back(command);
    limits.push_back(limit);
    return answer;
  }
};

boost::json::value args(std::string_view json) { return boost::json::parse(json); }

SandboxCommandReply reply(std::string output, std::optional<std::int32_t> code, bool timed_out = false,
                          bool truncated = false, bool restarted = false) {
  SandboxCommandReply r;
  r.output = std::move(output);
  r.exit_code = code;
  r.timed_out = timed_out;
  r.truncated = truncated;
  r.shell_restarted = restarted;
  return r;
}

TEST(MirrorHelpers, PathsQuotesAndSizes) {
  const MirrorContext context{"/Users/me/project", "/workspace", {}};
  EXPECT_EQ(map_to_sandbox_path(context, "src/main.rs"), "/workspace/src/main.rs");
  EXPECT_EQ(map_to_sandbox_path(context, "/Users/me/project"), "/workspace");
  EXPECT_EQ(map_to_sandbox_path(context, "/Users/me/projectx/a"), "/Users/me/projectx/a");
  EXPECT_EQ(map_to_sandbox_path(context, "/etc/hosts"), "/etc/hosts");
  EXPECT_EQ(map_to_shown_path(context, "/workspace/src/a.rs"), "src/a.rs");
  EXPECT_EQ(shell_quote("it's.txt"), R"('it'\''s.txt')");
  EXPECT_EQ(size_text(524288), "512.0KB");
  EXPECT_EQ(size_text(1572864), "1.5MB");
  EXPECT_EQ(file_extension("dir.v2/photo.PNG"), "png");
  EXPECT_EQ(file_extension("Makefile"), "");
}

TEST(MirrorHelpers, SandboxMarkersAreRemovedFromTheEndOnly) {
  struct Case {
    SandboxCommandReply reply;
    std::string output;
  };
  const Case cases[] = {
      {reply("done\n[exit code 2]", 2), "done"},
      {reply("done\n[exit code 0]", 0), "done\n[exit code 0]"},
      {reply("x\n[the command was interrupted]", 0), "x"},
      {reply("\n[output truncated after 1 MB]", 0, false, true), ""},
      {reply("a\n[the command timed out and was stopped]b\n[the command timed out and was stopped]", std::nullopt,
             true),
       "a\n[the command timed out and was stopped]b"},
      {reply("x\n[the shell was restarted]", 0, false, false, true), "x"},
  };
  for (const auto& c : cases) {
    auto out = exec_output_of(c.reply);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->output, c.output);
  }
  SandboxCommandReply not_run = reply("no bash", std::nullopt);
  not_run.not_run = true;
  EXPECT_EQ(exec_output_of(not_run).error(), "no bash");
  SandboxCommandReply stopped = reply("", std::nullopt);
  stopped.stop_reason = "idle";
  EXPECT_TRUE(exec_output_of(stopped).error().starts_with("The sandbox stopped (idle). "));
  EXPECT_EQ(limit_seconds(std::chrono::milliseconds{120'000}), 120);
  EXPECT_EQ(limit_seconds(std::chrono::milliseconds{1}), 1);
}

TEST(MirroredBash, TimeLimitsAndResults) {
  MirrorContext context;
  RecordingShell shell;
  shell.answer = {"", 0, false, false};
  const std::pair<std::string, std::int64_t> limits[] = {
      {R"({"command":"x","timeout":600001})", 600'000}, {R"({"command":"x","timeout":-5})", 120'000},
      {R"({"command":"x","timeout":0})", 120'000},      {R"({"command":"x"})", 120'000},
      {R"({"command":"x","timeout":0.5})", 1},  // never a limit of no time at all
      {R"(["x", 2500])", 2500},
  };
  for (const auto& [input, ms] : limits) {
    const MirrorOutput out = run_mirrored_tool(shell, context, "Bash", args(input), "c1");
    EXPECT_EQ(out.text(), "(Bash completed with no output)") << input;
    EXPECT_EQ(shell.limits.back(), std::chrono::milliseconds{ms}) << input;
  }

  shell.answer = {"partial\n", std::nullopt, true, false};
  const MirrorOutput timed_out = run_mirrored_tool(shell, context, "Bash", args(R"({"command":"sleep 999"})"), "c1");
  EXPECT_TRUE(timed_out.is_error);
  EXPECT_EQ(timed_out.summary, "Ran a command (timed out)");
  EXPECT_EQ(timed_out.text(), "Exit code 143\npartial\nCommand timed out after 120s");

  shell.answer = {"bye", std::nullopt, false, false};
  EXPECT_EQ(run_mirrored_tool(shell, context, "Bash", args(R"({"command":"exit"})"), "c1").text(),
            "The command ended the shell, so its exit code is unknown; the next command starts a new shell\nbye");

  const std::size_t before = shell.commands.size();
  const MirrorOutput background =
      run_mirrored_tool(shell, context, "Bash", args(R"({"command":"x","run_in_background":true})"), "c1");
  EXPECT_TRUE(background.text().starts_with("<tool_use_error>run_in_background isn't available"));
  EXPECT_EQ(run_mirrored_tool(shell, context, "Bash", args(R"({"timeout":1})"), "c1").text(),
            "<tool_use_error>InputValidationError: Bash failed: missing field `command`</tool_use_error>");
  EXPECT_EQ(run_mirrored_tool(shell, context, "Fly", args("{}"), "c1").text(),
            "<tool_use_error>No such tool available: Fly</tool_use_error>");
  EXPECT_EQ(shell.commands.size(), before) << "refused calls run nothing";
}

struct MirrorFilesTest : ::testing::Test {
  TempDir dir;      // stands for the sandbox's /workspace
  TempDir scripts;  // where the shell keeps each command, outside the workspace
  LocalBash shell{scripts.path()};
  MirrorContext context{"/Users/me/project", dir.path().string(), {}};

  MirrorOutput call(std::string_view tool, std::string_view json) {
    return run_mirrored_tool(shell, context, tool, args(json), "call_01-x");
  }
  std::string file(const std::string& name) {
    std::ifstream in(dir.path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(MirrorFilesTest, BashRunsAndKeepsTooLargeOutputInTheSandbox) {
  const MirrorOutput failing = call("Bash", R"({"command":"echo oops; exit 2"})");
  EXPECT_TRUE(failing.is_error);
  EXPECT_EQ(failing.summary, "Ran a command (exit 2)");
  EXPECT_EQ(failing.text(), "Exit code 2\noops");

  const MirrorOutput big = call("Bash", R"({"command":"for i in $(seq 1 8000); do echo line-$i; done"})");
  EXPECT_FALSE(big.is_error);
  EXPECT_TRUE(big.text().starts_with("<persisted-output>\nOutput too large (")) << big.text().substr(0, 200);
  EXPECT_NE(big.text().find("Full output saved to: /tmp/ruk-tool-results/call01x.txt"), std::string::npos);
  std::ifstream saved("/tmp/ruk-tool-results/call01x.txt");
  std::string first;
  std::getline(saved, first);
  EXPECT_EQ(first, "line-1");
  std::filesystem::remove("/tmp/ruk-tool-results/call01x.txt");
}

TEST_F(MirrorFilesTest, WriteReadAndEditThroughTheShell) {
  const MirrorOutput created = call("Write", R"({"file_path":"/Users/me/project/sub/it's.txt","content":"a\nb\nc\n"})");
  ASSERT_FALSE(created.is_error) << created.text();
  EXPECT_EQ(created.summary, "Created /Users/me/project/sub/it's.txt");
  EXPECT_EQ(file("sub/it's.txt"), "a\nb\nc\n");
  ASSERT_TRUE(created.diff);
  EXPECT_EQ(created.diff->path, "sub/it's.txt");
  EXPECT_TRUE(created.diff->created);

  EXPECT_EQ(call("Read", R"({"file_path":"sub/it's.txt"})").text(), "1\ta\n2\tb\n3\tc");
  EXPECT_EQ(call("Read", R"({"file_path":"sub/it's.txt","offset":0,"limit":2})").text(), "1\ta\n2\tb");
  EXPECT_EQ(call("Read", R"({"file_path":"sub/it's.txt","offset":2,"limit":1})").text(), "2\tb");
  EXPECT_EQ(call("Read", R"({"file_path":"sub/it's.txt","offset":5})").text(),
            "<system-reminder>Warning: the file exists but is shorter than the provided offset (5). The file has 4 "
            "lines.</system-reminder>");
  EXPECT_EQ(call("Read", R"({"file_path":"sub/it's.txt","offset":4})").text(), "");

  const MirrorOutput missing = call("Read", R"({"file_path":"nope.txt"})");
  EXPECT_TRUE(missing.is_error);
  EXPECT_EQ(missing.text(), "File does not exist. Note: your current working directory is /Users/me/project.");
  EXPECT_EQ(call("Read", R"({"file_path":"sub"})").text(), "EISDIR: illegal operation on a directory, read 'sub'");

  const MirrorOutput edited = call("Edit", R"({"file_path":"sub/it's.txt","old_string":"b","new_string":"B"})");
  ASSERT_FALSE(edited.is_error) << edited.text();
  EXPECT_EQ(edited.text(),
            "The file sub/it's.txt has been updated successfully. (file state is current in your context \u2014 no "
            "need to Read it back)");
  EXPECT_EQ(file("sub/it's.txt"), "a\nB\nc\n");
  EXPECT_EQ(call("Edit", R"({"file_path":"sub/it's.txt","old_string":"zzz","new_string":"y"})").text(),
            "<tool_use_error>String to replace not found in file.\nString: zzz</tool_use_error>");
  EXPECT_EQ(call("Edit", R"({"file_path":"sub/it's.txt","old_string":"","new_string":"y"})").text(),
            "<tool_use_error>Cannot create new file - file already exists.</tool_use_error>");

  // A file with Windows line ends keeps them when the edit is written with "\n".
  std::ofstream(dir.path() / "win.txt", std::ios::binary) << "one\r\ntwo\r\nthree\r\n";
  ASSERT_FALSE(call("Edit", R"({"file_path":"win.txt","old_string":"one\ntwo","new_string":"1\n2"})").is_error);
  EXPECT_EQ(file("win.txt"), "1\r\n2\r\nthree\r\n");

  const MirrorOutput fresh = call("Edit", R"({"file_path":"new.txt","old_string":"","new_string":"hello"})");
  ASSERT_FALSE(fresh.is_error) << fresh.text();
  EXPECT_EQ(file("new.txt"), "hello");

  std::ofstream(dir.path() / "empty.txt");
  EXPECT_EQ(call("Read", R"({"file_path":"empty.txt"})").text(),
            "<system-reminder>Warning: the file exists but the contents are empty.</system-reminder>");
  std::ofstream(dir.path() / "blob.bin", std::ios::binary) << std::string("a\0b", 3);
  EXPECT_TRUE(call("Read", R"({"file_path":"blob.bin"})").text().starts_with(
      "<tool_use_error>This tool cannot read binary files. The file appears to be a binary .bin file."));
  std::ofstream(dir.path() / "photo.PNG", std::ios::binary) << "\x89PNG";
  const MirrorOutput image = call("Read", R"({"file_path":"photo.PNG","offset":10})");
  ASSERT_FALSE(image.is_error) << image.summary;
  EXPECT_EQ(std::get<ImageContent>(image.content), (ImageContent{"image/png", "iVBORw=="}));
}

// Searches run ripgrep for real: paths are shown relative to the sandbox's root, pages are cut in
// the sandbox, counts are summed, and ripgrep's own errors come back as error results.
TEST_F(MirrorFilesTest, GlobAndGrep) {
  std::filesystem::create_directories(dir.path() / "src");
  std::ofstream(dir.path() / "src/main.rs") << "fn main() {}\nlet x = 1;\nlet y = 2;\nlet z = 3;\n";
  std::ofstream(dir.path() / "src/lib.rs") << "let a = 1;\n";
  for (int i = 0; i < 120; ++i) std::ofstream(dir.path() / ("n" + std::to_string(i) + ".txt")) << "x\n";

  const MirrorOutput rust = call("Glob", R"({"pattern":"**/*.rs"})");
  ASSERT_FALSE(rust.is_error) << rust.text();
  EXPECT_EQ(rust.summary, "Found 2 files");
  EXPECT_NE(rust.text().find("src/main.rs"), std::string::npos);
  const MirrorOutput many = call("Glob", R"({"pattern":"*.txt"})");
  EXPECT_EQ(many.summary, "Found 120 files");
  EXPECT_TRUE(many.text().ends_with(
      "\n(Showing 100 of 120 matching files; 20 more are not listed. Narrow the pattern or path to see the rest.)"));
  EXPECT_EQ(call("Glob", R"({"pattern":"*","path":"gone"})").text(),
            "Directory does not exist: gone. Note: your current working directory is /Users/me/project.");

  const MirrorOutput files = call("Grep", R"({"pattern":"let"})");
  EXPECT_EQ(files.summary, "Found 2 files");
  const MirrorOutput content = call("Grep", R"({"pattern":"let","output_mode":"content","path":"src/main.rs"})");
  EXPECT_EQ(content.text(), "2:let x = 1;\n3:let y = 2;\n4:let z = 3;");
  const MirrorOutput page = call("Grep", R"({"pattern":"let","output_mode":"content","head_limit":2,"-n":false})");
  EXPECT_EQ(page.text(), "src/lib.rs:let a = 1;\nsrc/main.rs:let x = 1;\n\n[Showing results with pagination = limit: 2]");
  const MirrorOutput counted = call("Grep", R"({"pattern":"let","output_mode":"count"})");
  EXPECT_EQ(counted.summary, "Found 4 matches");
  EXPECT_TRUE(counted.text().ends_with("\n\nFound 4 total occurrences across 2 files.")) << counted.text();
  const MirrorOutput bad = call("Grep", R"({"pattern":"(","output_mode":"content"})");
  EXPECT_TRUE(bad.is_error);
  EXPECT_NE(bad.text().find("regex parse error"), std::string::npos) << bad.text();
}

// What ripgrep is asked for follows the mode; context options give way to -C.
TEST(MirroredGrep, ArgumentsFollowTheMode) {
  MirrorContext context{"/p", "/workspace", {}};
  RecordingShell shell;
  shell.answer = {"__ruk_rg_status 127\n", 0, false, false};
  const MirrorOutput missing = run_mirrored_tool(
      shell, context, "Grep", args(R"({"pattern":"x","output_mode":"content","-C":2,"-A":5,"head_limit":0})"), "c");
  EXPECT_EQ(missing.text(), "ripgrep (rg) isn't installed in this sandbox, so this tool can't search it");
  const std::string& command = shell.commands.back();
  EXPECT_NE(command.find("'--line-number' '-C' '2' --regexp 'x' -- '.'"), std::string::npos) << command;
  EXPECT_EQ(command.find("'-A'"), std::string::npos);
  EXPECT_NE(command.find("awk 'NR > 0 { print }'"), std::string::npos);
  shell.answer = {"whatever\n", 0, false, false};
  EXPECT_EQ(run_mirrored_tool(shell, context, "Grep", args(R"({"pattern":"x"})"), "c").text(), "whatever");
  EXPECT_NE(shell.commands.back().find("'--files-with-matches' '--sortr=modified'"), std::string::npos);
}

TEST_F(MirrorFilesTest, AWriteTooLargeRunsNothing) {
  const int before = shell.runs;
  const std::string content(524'289, 'x');
  const MirrorOutput refused = call("Write", R"({"file_path":"big.txt","content":")" + content + "\"}");
  EXPECT_EQ(refused.text(),
            "<tool_use_error>The content (512.0KB) is more than this sandbox takes in one write (512.0KB). Write the "
            "file in parts: create it with the first part, then append the rest with Bash.</tool_use_error>");
  EXPECT_EQ(shell.runs, before);
}

}  // namespace
}  // namespace ruk::harness
