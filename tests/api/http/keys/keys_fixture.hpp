// A router over a few routes with this area's layers installed and an organisation in the memory
// store, which also keeps the service identities, keys, credentials and AI settings.
#pragma once

#include <map>
#include <memory>

#include "router_fixture.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/core/keys/service_identity_service.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "support/faulty_key_stores.hpp"

namespace ruk::api::keys::testing {

// Sessions as the sign-in area resolves them: one known token per person.
class KnownSessions final : public SessionResolver {
 public:
  std::map<std::string, Principal> sessions;
  Result<Principal, ApiError> session_from_token(const AppState&, std::string_view token) override {
    auto it = sessions.find(std::string(token));
    if (it == sessions.end()) return fail(new_api_error(401, "unauthenticated", "a valid session is required"));
    return it->second;
  }
};

inline Principal person(std::string org, std::string user, store::Role role) {
  Principal p;
  p.user.id = std::move(user);
  p.user.organisation_id = org;
  p.user.role = role;
  p.organisation.id = std::move(org);
  return p;
}

struct KeysWorld {
  std::shared_ptr<AppState> state = api::testing::test_state();
  std::shared_ptr<store::memory::MemoryStore> memory =
      std::make_shared<store::memory::MemoryStore>(store::memory::MemoryClocks::system());
  // The same memory store as the routes' bundle, for calls that set things up or look inside.
  std::shared_ptr<ruk::keys::testing::FaultyKeyStores> key_stores =
      std::make_shared<ruk::keys::testing::FaultyKeyStores>(memory);

  std::shared_ptr<KnownSessions> sessions = std::make_shared<KnownSessions>();

  KeysWorld() {
    state->core.sessions = sessions;
    sessions->sessions["owner"] = person("o1", "u-owner", store::Role::kOwner);
    sessions->sessions["member"] = person("o1", "u-member", store::Role::kMember);
    state->core.stores = store::memory::memory_bundle(memory);
    store::OrganisationRecord org;
    org.id = "o1";
    org.slug = "o1";
    org.name = "Org";
    (void)state->core.stores.organisation_store->create_organisation(org, {});
  }

  // Events appended to the memory store's outbox (changes stored by the other store areas).
  std::size_t memory_outbox_size() {
    std::size_t n = 0;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = state->core.stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 100'000);
      if (page) n += page->events.size();
    }
    return n;
  }

  store::ServiceIdentityRecord identity(std::string org = "o1") {
    return *ruk::keys::create_service_identity(*key_stores, "admin", org, "bot", std::nullopt);
  }
  std::string key_for(const store::ServiceIdentityRecord& si, std::vector<ruk::keys::ApiScope> scopes) {
    return ruk::keys::create_api_key(*key_stores, "admin", si, {"k", std::move(scopes), std::nullopt})->text;
  }
};

}  // namespace ruk::api::keys::testing
