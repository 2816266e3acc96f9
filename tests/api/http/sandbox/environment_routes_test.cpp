// The sandbox-environment routes end to end over the memory store: listing and reading in the
// Local organisation and elsewhere, the order of the create checks, and what a creation stores.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "router_fixture.hpp"
#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/api/http/sandbox/sandbox_routes.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"

namespace ruk::api::sandbox {
namespace {

using api::testing::body_json;
using api::testing::body_text;
using api::testing::make_request;

class KnownSessions final : public SessionResolver {
 public:
  std::map<std::string, Principal> sessions;
  Result<Principal, ApiError> session_from_token(const AppState&, std::string_view token) override {
    auto it = sessions.find(std::string(token));
    if (it == sessions.end()) return fail(new_api_error(401, "unauthenticated", "a valid session is required"));
    return it->second;
  }
};

Principal person(std::string user, store::Role role) {
  Principal p;
  p.user.id = std::move(user);
  p.user.organisation_id = "o1";
  p.user.role = role;
  p.organisation.id = "o1";
  return p;
}

constexpr std::string_view kEnvironments = "/v1/organisations/o1/sandbox/environments";

struct EnvironmentRoutesTest : ::testing::Test {
  std::shared_ptr<store::memory::MemoryStore> memory =
      std::make_shared<store::memory::MemoryStore>(store::memory::MemoryClocks::system());
  std::shared_ptr<KnownSessions> sessions = std::make_shared<KnownSessions>();
  std::shared_ptr<jobs::MemoryJobTransport> transport = std::make_shared<jobs::MemoryJobTransport>();
  std::shared_ptr<blob::MemoryBlobStore> blobs = std::make_shared<blob::MemoryBlobStore>();
  bool stepped_up = true;

  std::unique_ptr<Router> build(bool local, bool environments_on, bool with_jobs = true) {
    auto state = api::testing::test_state();
    auto config = std::make_shared<ServerConfig>(state->config());
    config->local_organisation = local;
    config->run_environments = {{"shell", "A shell", {}, std::nullopt, std::nullopt},
                                {"python", "Python", {{"*.py", {"python", "{file}"}}}, std::nullopt, std::nullopt}};
    state->core.config = config;
    state->core.sessions = sessions;
    state->core.stores = store::memory::memory_bundle(memory);
    state->core.token_cipher =
        std::make_shared<const vault::AesGcmKey>(*vault::AesGcmKey::from_bytes(std::string(32, 'k')));
    state->core.files.blobs = blobs;
    if (with_jobs) state->core.jobs = std::make_shared<jobs::JobQueue>(jobs::JobQueue{state->core.stores.job_store, transport});
    auto settings = std::make_shared<SandboxRouteSettings>();
    settings->organisation_environments = environments_on;
    settings->step_up = [this](const AppState&, const Principal&) -> Result<void, ApiError> {
      if (stepped_up) return {};
      return fail(new_api_error(403, "step_up_required", "confirm it's you"));
    };
    RouteRegistry registry;
    registry.add(sandbox_environment_routes(settings));
    return std::make_unique<Router>(std::shared_ptr<const AppState>(state), std::move(registry),
                                    RouterSettings{"https://app.example", {}, {}}, RouterHooks{});
  }

  EnvironmentRoutesTest() {
    sessions->sessions["owner"] = person("u-owner", store::Role::kOwner);
    sessions->sessions["member"] = person("u-member", store::Role::kMember);
    store::OrganisationRecord org;
    org.id = "o1";
    org.slug = "o1";
    org.name = "Org";
    (void)memory->stores().organisation_store->create_organisation(org, {});
    store::WorkspaceRecord space;
    space.organisation_id = "o1";
    space.id = "w1";
    space.name = "One";
    (void)memory->stores().workspace_store->create_workspace(space, {}, {});
  }

  static Response call(Router& router, const std::string& method, std::string_view path, const std::string& token,
                       std::optional<std::string> body = {}, bool json = true) {
    Headers h{{"authorization", "Bearer " + token}};
    if (body && json) h.add("content-type", "application/json");
    return router.handle(make_request(method, std::string(path), std::move(h), body.value_or("")));
  }
  static std::string code(Response& r) { return std::string(body_json(r).at("error").at("code").as_string()); }
  std::size_t outbox_size() {
    std::size_t n = 0;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = memory->stores().outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 1000);
      if (page) n += page->events.size();
    }
    return n;
  }
};

// The Local organisation lists and reads its built-ins (off), refuses every change and stores
// nothing; the body is read before the caller's standing.
TEST_F(EnvironmentRoutesTest, TheLocalOrganisationHasOnlyItsBuiltIns) {
  auto router = build(true, true);
  auto listed = call(*router, "GET", kEnvironments, "member");
  ASSERT_EQ(listed.status, 200) << body_text(listed);
  const auto items = body_json(listed).at("items").as_array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("name").as_string(), "shell");
  EXPECT_EQ(items[0].at("kind").as_string(), "builtin");
  EXPECT_EQ(items[0].at("status").as_string(), "off");
  EXPECT_FALSE(items[0].as_object().contains("source"));
  EXPECT_TRUE(items[0].at("workspace_ids").is_null());
  EXPECT_TRUE(items[0].at("space_ids").is_null());
  EXPECT_EQ(items[1].at("runs").at(0).at("command").at(1).as_string(), "{file}");

  auto python = call(*router, "GET", std::string(kEnvironments) + "/python", "member");
  EXPECT_EQ(python.status, 200);
  auto missing = call(*router, "GET", std::string(kEnvironments) + "/Python", "member");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(code(missing), "environment_not_found");
  auto elsewhere = call(*router, "GET", "/v1/organisations/o2/sandbox/environments", "member");
  EXPECT_EQ(elsewhere.status, 404);
  EXPECT_EQ(code(elsewhere), "not_found");

  const std::string image = R"({"name":"tools","source":{"type":"image","image":"python:3.12"}})";
  auto refused = call(*router, "POST", kEnvironments, "owner", image);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(body_json(refused).at("error"),
            boost::json::parse(R"({"code":"unsupported","message":"the Local organisation runs no sandboxes, so it )"
                               R"(has no sandbox environments"})"));
  auto no_source = call(*router, "POST", kEnvironments, "owner", R"({"name":"tools"})");
  EXPECT_EQ(no_source.status, 422);
  EXPECT_EQ(body_json(no_source).at("error"),
            boost::json::parse(R"({"code":"invalid_body","message":"Failed to deserialize the JSON body into the )"
                               R"(target type: missing field `source`"})"));
  EXPECT_EQ(call(*router, "POST", kEnvironments, "owner", image, false).status, 415);
  EXPECT_EQ(outbox_size(), 0u);
}

// Each refusal of creating comes in its place in the order, and nothing is stored by any.
TEST_F(EnvironmentRoutesTest, CreateChecksComeInOrder) {
  auto on = build(false, true);
  const std::string image = R"({"name":"tools","source":{"type":"image","image":"python:3.12"}})";
  struct Case {
    const char* name;
    std::string token;
    std::string body;
    bool step_up;
    std::uint16_t status;
    std::string code;
  };
  const Case cases[] = {
      {"member", "member", image, true, 403, "forbidden"},
      {"no step-up", "owner", image, false, 403, "step_up_required"},
      {"reserved", "owner", R"({"name":"python","source":{"type":"image","image":"bad image"}})", true, 422,
       "environment_name_reserved"},
      {"bad image", "owner", R"({"name":"tools","source":{"type":"image","image":"Bad"}})", true, 422,
       "validation_failed"},
      {"archived or unknown space", "owner",
       R"({"name":"tools","space_ids":["w9"],"source":{"type":"image","image":"p"}})", true, 422,
       "validation_failed"},
      {"dockerfile builds off", "owner", R"({"name":"tools","source":{"type":"dockerfile","space_id":"w1","folder_id":"root"}})",
       true, 409, "environments_disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stepped_up = c.step_up;
    auto r = call(*on, "POST", kEnvironments, c.token, c.body);
    EXPECT_EQ(r.status, c.status) << body_text(r);
    EXPECT_EQ(code(r), c.code);
  }
  stepped_up = true;
  auto off = build(false, false);
  auto disabled = call(*off, "POST", kEnvironments, "owner", image);
  EXPECT_EQ(disabled.status, 409);
  EXPECT_EQ(code(disabled), "environments_disabled");
  auto no_jobs = build(false, true, false);
  auto unavailable = call(*no_jobs, "POST", kEnvironments, "owner", image);
  EXPECT_EQ(unavailable.status, 503);
  EXPECT_EQ(body_json(unavailable).at("error").at("details").at("reason").as_string(), "the job queue isn't configured");
  EXPECT_EQ(outbox_size(), 0u);
}

// A creation stores the environment, its queued first build and one event, queues the build's job,
// shows the credential only as a flag, and a second creation of the name is refused.
TEST_F(EnvironmentRoutesTest, CreatingStoresTheEnvironmentWithItsFirstBuild) {
  auto router = build(false, true);
  const std::string body =
      R"({"name":" tools ","description":"d","space_ids":["w1","w1"],"build_hosts":["PyPI.org"],)"
      R"("source":{"type":"image","image":"python:3.12","credential":{"username":"bot","password":"s3cret-token"}}})";
  auto created = call(*router, "POST", kEnvironments, "owner", body);
  ASSERT_EQ(created.status, 201) << body_text(created);
  const std::string text = body_text(created);
  EXPECT_EQ(text.find("s3cret-token"), std::string::npos);
  EXPECT_EQ(text.find("bot"), std::string::npos);
  const auto view = boost::json::parse(text);
  EXPECT_EQ(view.at("name").as_string(), "tools");
  EXPECT_EQ(view.at("kind").as_string(), "organisation");
  EXPECT_EQ(view.at("status").as_string(), "importing");
  EXPECT_EQ(view.at("source").at("image").as_string(), "docker.io/library/python:3.12");
  EXPECT_TRUE(view.at("source").at("has_credential").as_bool());
  EXPECT_EQ(view.at("workspace_ids"), boost::json::parse(R"(["w1"])"));
  EXPECT_EQ(view.at("build_hosts"), boost::json::parse(R"(["pypi.org"])"));
  EXPECT_TRUE(view.at("current_version").is_null());
  EXPECT_EQ(view.at("last_build").at("version").as_int64(), 1);
  EXPECT_EQ(view.at("last_build").at("status").as_string(), "queued");
  EXPECT_EQ(view.at("last_build").at("environment").as_string(), "tools");
  EXPECT_EQ(outbox_size(), 1u);

  const std::string build_id(view.at("last_build").at("id").as_string());
  auto job = memory->stores().job_store->get_job(build_id);
  ASSERT_TRUE(job && *job);
  EXPECT_EQ((*job)->job_type, "sandbox.environment_build");

  auto again = call(*router, "POST", kEnvironments, "owner",
                    R"({"name":"tools","source":{"type":"image","image":"python:3.12"}})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(code(again), "environment_name_taken");

  auto member_view = call(*router, "GET", std::string(kEnvironments) + "/tools", "member");
  EXPECT_EQ(member_view.status, 404) << "the member is in none of its spaces";
  auto owner_view = call(*router, "GET", std::string(kEnvironments) + "/tools", "owner");
  EXPECT_EQ(owner_view.status, 200);
}

// Updates apply only what the body names under the version token and publish one event each;
// built-ins are never stored, so they are not found; a delete queues the image removal.
TEST_F(EnvironmentRoutesTest, UpdatingAndDeleting) {
  auto router = build(false, true);
  const std::string item = std::string(kEnvironments) + "/tools";
  auto created = call(*router, "POST", kEnvironments, "owner",
                      R"({"name":"tools","description":"d","source":{"type":"image","image":"p",)"
                      R"("credential":{"username":"u","password":"p"}}})");
  ASSERT_EQ(created.status, 201) << body_text(created);
  const auto before = body_json(created);

  auto touched = call(*router, "PATCH", item, "owner", "{}");
  ASSERT_EQ(touched.status, 200) << body_text(touched);
  const auto after = body_json(touched);
  EXPECT_EQ(after.at("description"), before.at("description"));
  EXPECT_GT(*parse_rfc3339(after.at("updated_at").as_string()), *parse_rfc3339(before.at("updated_at").as_string()));
  EXPECT_EQ(outbox_size(), 2u);

  struct Case {
    const char* name;
    std::string target;
    std::string body;
    std::uint16_t status;
    std::string code;
  };
  const Case refused[] = {
      {"a built-in is not stored", std::string(kEnvironments) + "/python", "{}", 404, "environment_not_found"},
      {"renamed to a built-in", item, R"({"name":"shell"})", 422, "environment_name_reserved"},
      {"an unknown version", item, R"({"pinned_version":3})", 422, "validation_failed"},
      {"a source", item, R"({"source":{}})", 422, "invalid_body"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = call(*router, "PATCH", c.target, "owner", c.body);
    EXPECT_EQ(r.status, c.status) << body_text(r);
    EXPECT_EQ(code(r), c.code);
  }
  EXPECT_EQ(outbox_size(), 2u);

  auto renamed = call(*router, "PATCH", item, "owner", R"({"name":"kit","credential":null,"space_ids":["w1"]})");
  ASSERT_EQ(renamed.status, 200) << body_text(renamed);
  const auto view = body_json(renamed);
  EXPECT_EQ(view.at("name").as_string(), "kit");
  EXPECT_FALSE(view.at("source").at("has_credential").as_bool());
  EXPECT_EQ(view.at("space_ids"), boost::json::parse(R"(["w1"])"));

  EXPECT_EQ(call(*router, "DELETE", std::string(kEnvironments) + "/kit", "member").status, 403);
  auto deleted = call(*router, "DELETE", std::string(kEnvironments) + "/kit", "owner");
  EXPECT_EQ(deleted.status, 204);
  EXPECT_EQ(body_text(deleted), "");
  EXPECT_EQ(call(*router, "DELETE", std::string(kEnvironments) + "/kit", "owner").status, 404);
  auto removals = memory->stores().sandbox_environment_store->list_image_removals(10);
  ASSERT_TRUE(removals);
  ASSERT_EQ(removals->size(), 1u);
  EXPECT_EQ(removals->front().repository, "o1/" + removals->front().environment_id);
  EXPECT_EQ(outbox_size(), 4u);

  auto local = build(true, true);
  auto r = call(*local, "PATCH", item, "owner", "{}");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(code(r), "unsupported");
  EXPECT_EQ(call(*local, "DELETE", item, "member").status, 403);
}

// A build takes the next number after every earlier build, failed ones too; only one is queued or
// running at a time; the log is served as stored once the worker wrote one.
TEST_F(EnvironmentRoutesTest, BuildsAndTheirLog) {
  auto router = build(false, true);
  auto created = call(*router, "POST", kEnvironments, "owner",
                      R"({"name":"tools","source":{"type":"image","image":"p"}})");
  ASSERT_EQ(created.status, 201) << body_text(created);
  const std::string builds = std::string(kEnvironments) + "/tools/builds";
  const store::Stores stores = memory->stores();
  auto& environments = *stores.sandbox_environment_store;
  auto build_of = [&](std::uint32_t version) {
    auto all = environments.list_environment_builds("o1", environments.get_environment_by_name("o1", "tools")->value().id);
    for (const auto& b : *all)
      if (b.version == version) return b;
    return store::SandboxBuildRecord{};
  };

  auto busy = call(*router, "POST", builds, "owner", std::nullopt);
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(code(busy), "build_busy");

  auto first = build_of(1);
  first.status = store::SandboxBuildStatus::kFailed;
  ASSERT_TRUE(environments.put_build(first, {}));
  auto second = call(*router, "POST", builds, "owner", std::nullopt);
  ASSERT_EQ(second.status, 201) << body_text(second);
  EXPECT_EQ(body_json(second).at("version").as_int64(), 2);

  auto done = build_of(2);
  done.status = store::SandboxBuildStatus::kSucceeded;
  done.log_key = "logs/build-2";
  store::EnvironmentVersionRecord version{"o1", done.environment_id, 2, "sha256:2", 10, Instant::from_unix_seconds(1),
                                          "img", std::nullopt};
  ASSERT_TRUE(environments.put_build_and_version(version, done, {}));
  auto third = call(*router, "POST", builds, "owner", std::nullopt);
  ASSERT_EQ(third.status, 201) << body_text(third);
  EXPECT_EQ(body_json(third).at("version").as_int64(), 3);

  auto listed = call(*router, "GET", builds, "owner");
  ASSERT_EQ(listed.status, 200) << body_text(listed);
  const auto list = body_json(listed);
  std::vector<std::int64_t> numbers;
  for (const auto& b : list.at("builds").as_array()) numbers.push_back(b.at("version").as_int64());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_EQ(list.at("versions").at(0).at("digest").as_string(), "sha256:2");

  const std::string logs = "/v1/organisations/o1/sandbox/builds/";
  auto no_log = call(*router, "GET", logs + build_of(1).id + "/log", "owner");
  EXPECT_EQ(no_log.status, 404);
  EXPECT_EQ(body_json(no_log).at("error").at("message").as_string(), "build log not found");
  auto written = blob::stream_of_chunks({"step 1\n", "step 2\n"});
  ASSERT_TRUE(blobs->put_blob("logs/build-2", *written, std::nullopt));
  auto log = call(*router, "GET", logs + done.id + "/log", "owner");
  ASSERT_EQ(log.status, 200);
  EXPECT_EQ(log.headers.get("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(body_text(log), "step 1\nstep 2\n");
  EXPECT_EQ(call(*router, "GET", logs + "unknown/log", "owner").status, 404);
  EXPECT_EQ(call(*router, "GET", logs + done.id + "/log", "member").status, 403);

  auto builtin = call(*router, "POST", std::string(kEnvironments) + "/python/builds", "owner", std::nullopt);
  EXPECT_EQ(builtin.status, 404);
  EXPECT_EQ(code(builtin), "environment_not_found");
  auto local = build(true, true);
  auto refused = call(*local, "GET", builds, "owner");
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(code(refused), "unsupported");
}

}  // namespace
}  // namespace ruk::api::sandbox
