// The routes answered without a signed-in caller, through the router: the probes, sign-in
// information, the slug check and organisation images by their content address.
#include <gtest/gtest.h>

#include <latch>

#include "router_fixture.hpp"
#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/local_identity_provider.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/store_probe.hpp"

namespace ruk::api::public_api {
namespace {

using api::testing::body_json;
using api::testing::body_text;
using api::testing::make_request;

// A store probe whose answer the test chooses; "stuck" waits until the test lets it go.
class ScriptedProbe final : public store::StoreProbe {
 public:
  enum class Mode { kOk, kFail, kStuck };
  Mode mode = Mode::kOk;
  std::latch release{1};
  store::StoreResult<void> ping() override {
    if (mode == Mode::kStuck) release.wait();
    if (mode == Mode::kOk) return {};
    return fail(store::StoreError::backend("store down"));
  }
};

struct PublicWorld {
  std::shared_ptr<AppState> state = api::testing::test_state();
  std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
  std::shared_ptr<blob::MemoryBlobStore> blobs = std::make_shared<blob::MemoryBlobStore>();
  std::shared_ptr<PublicSettings> settings = std::make_shared<PublicSettings>();

  PublicWorld() {
    auto memory = std::make_shared<store::memory::MemoryStore>(store::memory::MemoryClocks::system());
    state->core.stores = store::memory::memory_bundle(memory);
    state->core.stores.store_probe = probe;
    state->core.files.blobs = blobs;
    auto identity = std::make_shared<identity::IdentityContext>();
    identity->provider = std::make_shared<identity::LocalIdentityProvider>();
    identity->settings.issuer_name = "Ruk";
    settings->identity = identity;
    auto services = std::make_shared<domain::SpaceServices>();
    services->stores = state->core.stores;
    services->clock = std::make_shared<SystemClock>();
    services->identity = identity->provider;
    settings->services = services;
    settings->probes = std::make_shared<ElasticPool>("test-probe");
  }

  Response send(std::string target, Headers headers = {}) { return call("GET", std::move(target), {}, std::move(headers)); }
  Response call(std::string method, std::string target, std::string body, Headers headers = {}) {
    RouteRegistry registry;
    registry.add(probe_and_public_routes(settings));
    registry.add(asset_image_routes(settings));
    Router router(state, std::move(registry), {"https://app.example", {}, {}}, {});
    return router.handle(make_request(std::move(method), std::move(target), std::move(headers), std::move(body)));
  }
};

TEST(Probes, LivenessTouchesNothing) {
  PublicWorld world;
  world.probe->mode = ScriptedProbe::Mode::kFail;
  auto response = world.send("/healthz");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_text(response), R"({"status":"ok"})");
  EXPECT_EQ(response.headers.get("content-type"), "application/json");
}

// Readiness follows the store's ping and the message transport; "disabled" never makes it unready.
TEST(Probes, ReadinessReportsEachDependency) {
  struct Case {
    ScriptedProbe::Mode store;
    std::optional<TransportState> transport;
    int status;
    std::string body;
  } cases[] = {
      {ScriptedProbe::Mode::kOk, std::nullopt, 200, R"({"status":"ok","store":"ok","events":"disabled"})"},
      {ScriptedProbe::Mode::kFail, std::nullopt, 503, R"({"status":"error","store":"error","events":"disabled"})"},
      {ScriptedProbe::Mode::kOk, TransportState::kConnected, 200, R"({"status":"ok","store":"ok","events":"ok"})"},
      {ScriptedProbe::Mode::kOk, TransportState::kNotConnected, 503,
       R"({"status":"error","store":"ok","events":"error"})"},
      {ScriptedProbe::Mode::kOk, TransportState::kNotApplicable, 200,
       R"({"status":"ok","store":"ok","events":"disabled"})"},
  };
  for (const auto& c : cases) {
    PublicWorld world;
    world.probe->mode = c.store;
    if (c.transport) world.settings->message_transport = [t = *c.transport] { return t; };
    auto response = world.send("/readyz");
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_text(response), c.body);
    EXPECT_EQ(response.headers.get("cache-control"), "no-store");
    EXPECT_FALSE(response.headers.contains("retry-after"));
  }
}

// A store that doesn't answer within the limit counts as down; the probe doesn't wait for it.
TEST(Probes, AStuckStoreIsNotReady) {
  PublicWorld world;
  world.probe->mode = ScriptedProbe::Mode::kStuck;
  world.settings->readiness_limit = std::chrono::milliseconds(20);
  auto response = world.send("/readyz");
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(body_json(response).at("store"), "error");
  world.probe->release.count_down();
}

TEST(AuthInfo, TheLocalProviderOffersNothing) {
  PublicWorld world;
  auto response = world.send("/v1/auth/info");
  ASSERT_EQ(response.status, 200);
  auto body = body_json(response);
  EXPECT_EQ(body.at("mode"), "local");
  EXPECT_EQ(body.at("issuer_name"), "Ruk");
  for (const auto& [name, flag] : body.at("capabilities").as_object()) EXPECT_EQ(flag, false) << name;
  EXPECT_EQ(body.at("signup_enabled"), false);
  EXPECT_EQ(body.at("email_available"), false);
}

TEST(SlugCheck, NormalisesAndAnswersWhy) {
  PublicWorld world;
  store::OrganisationRecord taken;
  taken.id = "o1";
  taken.slug = "acme";
  taken.name = "Acme";
  ASSERT_TRUE(world.state->core.stores.organisation_store->create_organisation(taken, {}));
  struct Case {
    std::string path;
    std::string body;
  } cases[] = {
      {"/v1/public/slugs/%20Acme-Co%20", R"({"slug":"acme-co","available":true})"},
      {"/v1/public/slugs/ACME", R"({"slug":"acme","available":false,"reason":"taken"})"},
      {"/v1/public/slugs/ab", R"({"slug":"ab","available":false,"reason":"invalid"})"},
      {"/v1/public/slugs/-abc", R"({"slug":"-abc","available":false,"reason":"invalid"})"},
      {"/v1/public/slugs/abc-", R"({"slug":"abc-","available":false,"reason":"invalid"})"},
      {"/v1/public/slugs/a--b", R"({"slug":"a--b","available":true})"},
      {"/v1/public/slugs/admin", R"({"slug":"admin","available":false,"reason":"reserved"})"},
      {"/v1/public/slugs/RUK", R"({"slug":"ruk","available":false,"reason":"reserved"})"},
      {"/v1/public/slugs/" + std::string(41, 'a'), R"({"slug":")" + std::string(41, 'a') +
                                                       R"(","available":false,"reason":"invalid"})"},
  };
  for (const auto& c : cases) {
    auto response = world.send(c.path);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(body_text(response), c.body) << c.path;
  }
}

constexpr std::string_view kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void store_image(PublicWorld& world, const std::string& key, std::string bytes) {
  auto body = blob::stream_of_chunks({std::move(bytes)});
  ASSERT_TRUE(world.blobs->put_blob(key, *body, std::nullopt));
}

// Sign-up is never offered here: a readable body is refused as turned off (uncached), even one that
// leaves out the terms; a body the type refuses is a body error.
TEST(Signup, IsRefusedAsTurnedOffOnceTheBodyReads) {
  PublicWorld world;
  const Headers json{{"content-type", "application/json"}, {"origin", "https://app.example"}};
  const std::string fields = R"("organisation_name":"Acme","organisation_slug":"acme","display_name":"Ada",)"
                             R"("email":"ada@example.com")";
  for (const std::string& body : {"{" + fields + R"(,"accept_terms":true})", "{" + fields + "}"}) {
    auto refused = world.call("POST", "/v1/public/signup", body, json);
    EXPECT_EQ(refused.status, 403) << body;
    EXPECT_EQ(body_text(refused), R"({"error":{"code":"signup_disabled","message":"self-serve sign-up is turned off"}})");
    EXPECT_EQ(refused.headers.get("cache-control"), "no-store");
  }
  for (const std::string& body : {std::string(R"({"organisation_name":"Acme"})"), "{" + fields + R"(,"extra":1})"}) {
    auto bad = world.call("POST", "/v1/public/signup", body, json);
    EXPECT_EQ(bad.status, 422) << body;
    EXPECT_EQ(body_json(bad).at("error").at("code"), "invalid_body");
    EXPECT_FALSE(bad.headers.contains("cache-control")) << body;
  }
}

TEST(AssetImages, ServesTheImageWithItsHeaders) {
  PublicWorld world;
  const std::string name = std::string(kDigest) + ".png";
  store_image(world, "orgs/o1/images/logos/" + name, "PNGBYTES");
  auto response = world.send("/v1/assets/logos/o1/" + name);
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(body_text(response), "PNGBYTES");
  EXPECT_EQ(response.headers.get("content-type"), "image/png");
  EXPECT_EQ(response.headers.get("content-length"), "8");
  EXPECT_EQ(response.headers.get("etag"), "\"" + name + "\"");
  EXPECT_EQ(response.headers.get("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(response.headers.get("x-content-type-options"), "nosniff");
  EXPECT_EQ(response.headers.get("content-security-policy"), "sandbox; default-src 'none'");
  EXPECT_EQ(response.headers.get("cross-origin-resource-policy"), "cross-origin");
}

// Every refusal is the same 404, so a caller can't tell a bad address from a missing image.
TEST(AssetImages, BadAddressesAreAllImageNotFound) {
  PublicWorld world;
  const std::string digest(kDigest);
  for (const char* kind : {"logos", "avatars"}) {
    store_image(world, std::string("orgs/o1/images/") + kind + "/" + digest + ".png", "x");
  }
  std::string upper = digest;
  upper[0] = 'A';
  const std::vector<std::string> paths = {
      "/v1/assets/Logos/o1/" + digest + ".png",
      "/v1/assets/pictures/o1/" + digest + ".png",
      "/v1/assets/logos/o1/" + upper + ".png",
      "/v1/assets/logos/o1/" + digest.substr(1) + ".png",
      "/v1/assets/logos/o1/" + digest + "0.png",
      "/v1/assets/logos/o1/" + digest + ".PNG",
      "/v1/assets/logos/o1/" + digest + ".jpeg",
      "/v1/assets/logos/o1/" + digest + ".png.png",
      "/v1/assets/logos/o.1/" + digest + ".png",
      "/v1/assets/logos/o%201/" + digest + ".png",
      "/v1/assets/logos/o2/" + digest + ".png",
  };
  for (const auto& path : paths) {
    auto response = world.send(path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(body_text(response), R"({"error":{"code":"not_found","message":"image not found"}})") << path;
  }
  EXPECT_EQ(world.send("/v1/assets/avatars/o1/" + digest + ".png").status, 200);
}

// With a public API address, images are served only under its host (and port, unless default).
TEST(AssetImages, ThePublicAddressNamesTheHost) {
  const std::string path = "/v1/assets/logos/o1/" + std::string(kDigest) + ".png";
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> host;
    int status;
  } cases[] = {
      {"https://api.example:8443/base", "API.Example:8443", 200},
      {"https://api.example:8443", "api.example", 404},
      {"https://api.example", "api.example", 200},
      {"https://api.example:443", "api.example", 200},
      {"https://api.example", "api.example:8443", 404},
      {"https://api.example", "other.example", 404},
      {"https://api.example", std::nullopt, 404},
      {"not a url", "api.example", 404},
      {std::nullopt, "anything.example", 200},
      {std::nullopt, std::nullopt, 200},
  };
  for (const auto& c : cases) {
    PublicWorld world;
    store_image(world, "orgs/o1/images/logos/" + std::string(kDigest) + ".png", "x");
    world.settings->public_api_url = c.url;
    Headers headers;
    if (c.host) headers.add("host", *c.host);
    EXPECT_EQ(world.send(path, headers).status, c.status) << c.url.value_or("-") << " " << c.host.value_or("-");
  }
}

class FailingBlobs final : public blob::BlobStore {
 public:
  Result<std::uint64_t, blob::BlobError> put_blob(std::string_view, blob::ByteStream&,
                                                  std::optional<std::uint64_t>) override {
    return fail(blob::BlobError::unavailable("disk gone"));
  }
  Result<blob::BlobRead, blob::BlobError> get_blob_range(std::string_view, std::optional<blob::ByteRange>) override {
    return fail(blob::BlobError::unavailable("disk gone"));
  }
  Result<void, blob::BlobError> copy_blob(std::string_view, std::string_view) override {
    return fail(blob::BlobError::unavailable("disk gone"));
  }
  Result<void, blob::BlobError> delete_blob(std::string_view) override { return {}; }
  Result<std::uint64_t, blob::BlobError> delete_blob_prefix(std::string_view) override { return 0; }
};

TEST(AssetImages, AFailingStoreIsStorageUnavailableWithoutRetryAfter) {
  PublicWorld world;
  world.state->core.files.blobs = std::make_shared<FailingBlobs>();
  auto response = world.send("/v1/assets/avatars/o1/" + std::string(kDigest) + ".webp");
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(body_json(response).at("error").at("code"), "storage_unavailable");
  EXPECT_FALSE(response.headers.contains("retry-after"));
}

}  // namespace
}  // namespace ruk::api::public_api
