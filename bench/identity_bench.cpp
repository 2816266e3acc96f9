// The sign-in hot path: resolving a session token on every authenticated request (one keyed
// read of the SQLite store, its person and organisation), and opening a sealed login flow.
#include <benchmark/benchmark.h>

#include "core/store/temp_dir.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/local_identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"

namespace {

using namespace ruk;

struct Fixture {
  Fixture() {
    auto connection = store::sqlite::open_local_database(dir.path() / store::sqlite::kDatabaseFileName);
    auto clock = std::make_shared<SystemClock>();
    sqlite = std::make_shared<store::sqlite::SqliteStore>(std::move(*connection), clock);
    auto stores = std::make_shared<store::Stores>();
    stores->session_store = sqlite->stores().session_store;
    stores->user_store = sqlite->stores().user_store;
    stores->organisation_store = sqlite->stores().organisation_store;
    stores->login_flow_store = sqlite->stores().login_flow_store;
    ctx.stores = stores;
    ctx.provider = std::make_shared<identity::LocalIdentityProvider>();
    ctx.clock = clock;
    auto key = random_bytes_32();
    ctx.sealing_key = std::make_shared<vault::AesGcmKey>(
        *vault::AesGcmKey::from_bytes(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())));

    organisation.id = "org-1";
    organisation.slug = "acme";
    organisation.name = "Acme";
    (void)stores->organisation_store->create_organisation(organisation, {});
    user.id = "user-1";
    user.organisation_id = "org-1";
    user.email = user.email_lower = "jane@acme.example";
    user.display_name = "Jane";
    (void)stores->user_store->create_user(user, {});
    token = identity::issue_local_session(ctx, user, organisation).value();
  }
  store::testing::TempDir dir;
  std::shared_ptr<store::sqlite::SqliteStore> sqlite;
  identity::IdentityContext ctx;
  store::OrganisationRecord organisation;
  store::UserRecord user;
  std::string token;
};

void BM_SessionFromToken(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(identity::session_from_token(f.ctx, f.token));
}
BENCHMARK(BM_SessionFromToken);

void BM_LoadLoginFlow(benchmark::State& state) {
  Fixture f;
  const std::string token = identity::random_url_token();
  (void)identity::save_login_flow(f.ctx, token, identity::new_login_flow("org-1", "/", f.ctx.now().unix_seconds()));
  const std::optional<std::string> held = token;
  for (auto _ : state) benchmark::DoNotOptimize(identity::load_login_flow(f.ctx, held));
}
BENCHMARK(BM_LoadLoginFlow);

}  // namespace
