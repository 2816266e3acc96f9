// The field checks of organisation environments: what is refused, with which field, reason and
// message, and the normal forms of what is accepted.
#include <gtest/gtest.h>

#include "ruk/core/sandbox/environment_checks.hpp"

namespace ruk::sandbox {
namespace {

// The refusal's field, reason and message, or the accepted value.
template <class T>
std::string outcome(const SandboxResult<T>& result) {
  if (result) {
    if constexpr (std::is_same_v<T, std::string>) return *result;
    return "ok";
  }
  const Refusal* r = result.error().template as<Refusal>();
  if (r == nullptr) return "not a refusal";
  return r->field.value_or("-") + " " + r->reason.value_or(r->code) + ": " + r->message;
}

TEST(EnvironmentChecks, Names) {
  const std::vector<RunEnvironment> builtins = {{"python", "", {}, std::nullopt, std::nullopt}};
  const std::string bad =
      "name invalid_environment_name: name must be 1-40 lowercase letters, digits or '-', starting with a letter and "
      "not ending with '-'";
  const std::pair<std::string, std::string> cases[] = {
      {"  tools-2 ", "tools-2"},
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(41, 'a'), bad},
      {"1env", bad},
      {"env-", bad},
      {"Env", bad},
      {"", bad},
      {"python", "- environment_name_reserved: \"python\" is the name of a built-in environment"},
      {"Python", bad},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(outcome(validate_environment_name(builtins, name)), expected) << name;
}

TEST(EnvironmentChecks, DescriptionsCountCharactersNotBytes) {
  std::string accents;
  for (int i = 0; i < 500; ++i) accents += "\xC3\xA9";  // 500 characters, 1000 bytes
  EXPECT_TRUE(validate_environment_description(accents));
  auto refused = validate_environment_description(accents + "e");
  ASSERT_FALSE(refused);
  EXPECT_EQ(outcome(refused), "description too_long: description is at most 500 characters");
  EXPECT_EQ(refused.error().as<Refusal>()->details->at("max").to_number<std::int64_t>(), 500);
}

TEST(EnvironmentChecks, RunRules) {
  using Rules = std::vector<RunRule>;
  EXPECT_EQ(outcome(validate_run_rules(std::nullopt)), "ok");
  EXPECT_EQ(outcome(validate_run_rules(Rules{{"*.py", {"python", "{file}"}}})), "ok");
  EXPECT_EQ(outcome(validate_run_rules(Rules{{"src/*.py", {"python"}}})),
            "runs invalid_run_rule: \"src/*.py\" isn't a file-name pattern such as *.py");
  EXPECT_EQ(outcome(validate_run_rules(Rules{{"*.py", {"{args}", "x"}}})),
            "runs invalid_run_rule: the rule for *.py needs a command that starts with a program");
  EXPECT_EQ(outcome(validate_run_rules(Rules{{"*.py", {}}})),
            "runs invalid_run_rule: the rule for *.py needs a command that starts with a program");
  EXPECT_EQ(outcome(validate_run_rules(Rules(51, {"*", {"sh"}}))), "runs too_many: runs holds at most 50 entries");
}

TEST(EnvironmentChecks, PublicHosts) {
  const std::string label63(63, 'a');
  std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');  // 253 bytes
  const std::pair<std::string, std::string> cases[] = {
      {"PyPI.org.", "pypi.org"},
      {"*.Example.com", "*.example.com"},
      {label63 + ".com", label63 + ".com"},
      {host253, host253},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(outcome(normalise_public_host(in)), out) << in;
  for (const std::string& in : std::vector<std::string>{"pypi.org:443", "10.0.0.1", "api.svc", "x.local", "a.cluster", "b.internal",
                               "localhost", "one-label", std::string(64, 'a') + ".com", host253 + "c", "-a.com"}) {
    auto refused = normalise_public_host(in);
    ASSERT_FALSE(refused) << in;
    EXPECT_EQ(refused.error().as<Refusal>()->reason, "not_a_public_host");
    EXPECT_EQ(refused.error().as<Refusal>()->field, "hosts");
  }
  EXPECT_EQ(outcome(normalise_public_host("Bad Host")),
            "hosts not_a_public_host: \"bad host\" is not a public host name (IP addresses, ports and internal names "
            "aren't allowed)");
}

TEST(EnvironmentChecks, BuildHostsAreSortedWithoutRepeatsUnderTheirOwnField) {
  auto hosts = validate_build_hosts({"pypi.org", "Files.PythonHosted.org", "pypi.org."});
  ASSERT_TRUE(hosts);
  EXPECT_EQ(*hosts, (std::vector<std::string>{"files.pythonhosted.org", "pypi.org"}));
  EXPECT_EQ(validate_build_hosts({"10.1.1.1"}).error().as<Refusal>()->field, "build_hosts");
  EXPECT_EQ(outcome(validate_build_hosts(std::vector<std::string>(51, "a.com"))),
            "build_hosts too_many: build_hosts holds at most 50 entries");
}

TEST(EnvironmentChecks, ImageReferences) {
  const std::string digest = "sha256:" + std::string(64, 'a');
  const std::pair<std::string, std::string> accepted[] = {
      {" python:3.12 ", "docker.io/library/python:3.12"},
      {"owner/tool", "docker.io/owner/tool"},
      {"ghcr.io/acme/tools:1.2@" + digest, "ghcr.io/acme/tools:1.2@" + digest},
      {"registry.example.com:5000/team/app", "registry.example.com:5000/team/app"},
  };
  for (const auto& [in, out] : accepted) EXPECT_EQ(outcome(normalise_image_reference(in)), out) << in;
  for (const std::string& in : std::vector<std::string>{
           "registry.example.com:0/a", "registry.example.com:65536/a", "registry.example.com:/a", "localhost/app",
        "python@sha256:" + std::string(64, 'A'), "python@sha256:" + std::string(63, 'a'),
        "python:" + std::string(129, 't'), "python:.x", "Python", "10.0.0.1:5000/app"}) {
    auto refused = normalise_image_reference(in);
    ASSERT_FALSE(refused) << in;
    EXPECT_EQ(refused.error().as<Refusal>()->reason, "invalid_image_reference") << in;
  }
  EXPECT_EQ(outcome(normalise_image_reference(std::string(513, 'a'))),
            "source.image too_long: image is at most 512 characters");
}

TEST(EnvironmentChecks, DockerfilePathsAndBuildArgs) {
  EXPECT_EQ(outcome(validate_dockerfile_path(std::nullopt)), "Dockerfile");
  EXPECT_EQ(outcome(validate_dockerfile_path("  ")), "Dockerfile");
  EXPECT_EQ(outcome(validate_dockerfile_path("docker/Dockerfile.dev")), "docker/Dockerfile.dev");
  for (const char* bad : {"../Dockerfile", "a/.hidden", "/abs", "a//b", "a/"})
    EXPECT_EQ(outcome(validate_dockerfile_path(std::string(bad))),
              "source.dockerfile invalid_path: dockerfile must be a path in the folder, without '..' or hidden names")
        << bad;

  using Args = std::map<std::string, std::string>;
  EXPECT_TRUE(validate_build_args(Args{{"PY_VERSION", "3.12"}}));
  const std::pair<Args, std::string> refused[] = {
      {Args{{"1X", "v"}}, "source.build_args invalid_build_arg: \"1X\" isn't a valid build argument name"},
      {Args{{"a-b", "v"}}, "source.build_args invalid_build_arg: \"a-b\" isn't a valid build argument name"},
      {Args{{"buildkit_x", "v"}}, "source.build_args invalid_build_arg: the build argument buildkit_x is reserved"},
      {Args{{"A", std::string("a\0b", 3)}}, "source.build_args invalid_build_arg: the build argument A contains a NUL byte"},
      {Args{{"A", std::string(4097, 'v')}}, "source.build_args too_long: \"A\" is at most 4096 characters"},
  };
  for (const auto& [args, expected] : refused) EXPECT_EQ(outcome(validate_build_args(args)), expected);
}

TEST(EnvironmentChecks, PullCredentials) {
  auto ok = check_pull_credential(" bot ", " tok3n ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->username, "bot");
  EXPECT_EQ(ok->password, "tok3n");
  EXPECT_EQ(outcome(check_pull_credential("", "x")),
            "credential.username invalid_credential: username must be 1-256 visible characters");
  EXPECT_EQ(outcome(check_pull_credential("bot", "a b")),
            "credential.password invalid_credential: password must be 1-8192 visible characters");
  EXPECT_EQ(prefix_source_field(check_pull_credential("bot", "").error()).as<Refusal>()->field,
            "source.credential.password");
}

}  // namespace
}  // namespace ruk::sandbox
