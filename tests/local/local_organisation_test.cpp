// Opening the Local organisation on a real data directory: what a first start creates, what a
// restart keeps, the refusals, the owner's session and the relaying of memory-kept events.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "local_test_support.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/ai_settings_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/local/local_stores.hpp"
#include "ruk/local/model_client_slot.hpp"

namespace ruk::local {
namespace {

using testing::environment;
using testing::options_for;
using testing::query_column;
using testing::RecordingConsumer;
using testing::TempDir;

std::uint32_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

bool supported(LocalOrganisation& org, std::string_view kind) { return org.jobs().kind_has_consumer(kind).value(); }

class LocalOrganisationTest : public ::testing::Test {
 protected:
  std::filesystem::path data_dir() const { return dir_.path() / "local"; }
  std::filesystem::path db() const { return data_dir() / "ruk.sqlite3"; }
  std::shared_ptr<LocalOrganisation> start(LocalStartOptions options) {
    auto org = open_local_organisation(std::move(options));
    EXPECT_TRUE(org.has_value()) << (org ? "" : org.error().text());
    return org ? *org : nullptr;
  }
  std::shared_ptr<LocalOrganisation> start() { return start(options_for(data_dir())); }

  TempDir dir_;
};

TEST_F(LocalOrganisationTest, AFirstStartMakesTheOrganisationItsOwnerAndTheirSpace) {
  auto org = start();
  ASSERT_TRUE(org);
  EXPECT_EQ(query_column(db(), "PRAGMA user_version"), std::vector<std::string>{"9"});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.slug') FROM organisations"), std::vector<std::string>{"local"});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.display_name') FROM users"),
            std::vector<std::string>{"ada"});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.identity.issuer') FROM users"),
            std::vector<std::string>{"local"});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.name') FROM workspaces"),
            std::vector<std::string>{"General"});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.workspace_role') FROM workspace_members"),
            std::vector<std::string>{"admin"});

  // One session row, holding only the hash of the token the shell sends.
  const auto session = org->cached_session();
  ASSERT_TRUE(session.authorization.starts_with("Bearer "));
  const std::string token = session.authorization.substr(7);
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(token.find_first_of("=+/."), std::string::npos);
  EXPECT_EQ(query_column(db(), "SELECT token_hash FROM sessions"), std::vector<std::string>{sha256_hex(token)});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.expires_at') > json_extract(body, '$.created_at') "
                               "FROM sessions"),
            std::vector<std::string>{"1"});

  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_EQ(mode_of(db()), 0600u);
  EXPECT_TRUE(std::filesystem::is_directory(data_dir() / "blobs" / ".staging"));
  EXPECT_TRUE(std::filesystem::is_directory(data_dir() / "search" / "schema-2" / "orgs"));

  for (auto kind : {"file.purge", "gdpr.export", "conversation.queue_advance", "search.extract"})
    EXPECT_TRUE(supported(*org, kind)) << kind;
  EXPECT_FALSE(supported(*org, "agent.turn")) << "held back without a model client";
  EXPECT_FALSE(supported(*org, "email.send")) << "no handler here";
}

TEST_F(LocalOrganisationTest, ARestartKeepsOneOwnerAndOneSessionWithANewHash) {
  std::string first_hash;
  {
    auto org = start();
    ASSERT_TRUE(org);
    first_hash = query_column(db(), "SELECT token_hash FROM sessions").at(0);
  }
  std::ofstream(data_dir() / "blobs" / ".staging" / "left-over") << "half an upload";
  auto org = start(options_for(data_dir(), "someone else"));
  ASSERT_TRUE(org);
  EXPECT_EQ(query_column(db(), "SELECT count(*) FROM organisations"), std::vector<std::string>{"1"});
  EXPECT_EQ(query_column(db(), "SELECT json_extract(body, '$.display_name') FROM users"),
            std::vector<std::string>{"ada"});
  EXPECT_EQ(query_column(db(), "SELECT count(*) FROM workspaces"), std::vector<std::string>{"1"});
  EXPECT_EQ(query_column(db(), "SELECT count(*) FROM workspace_members"), std::vector<std::string>{"1"});
  auto hashes = query_column(db(), "SELECT token_hash FROM sessions");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_NE(hashes[0], first_hash);
  EXPECT_TRUE(std::filesystem::is_empty(data_dir() / "blobs" / ".staging"));
}

TEST_F(LocalOrganisationTest, WithoutADataDirectoryNothingIsWritten) {
  LocalStartOptions options;
  options.env = environment({{"USER", "   "}, {"USERNAME", "\xff"}});
  auto org = start(std::move(options));
  ASSERT_TRUE(org);
  EXPECT_FALSE(supported(*org, "search.extract"));
  EXPECT_TRUE(supported(*org, "file.purge"));
  auto user = org->services()->core.stores.user_store->get_user(org->owner().organisation_id, org->owner().user_id);
  EXPECT_EQ(user.value()->display_name, "Me") << "blank and invalid names are passed over";
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(LocalOrganisationTest, ANewerSchemaIsRefusedAndTheFileLeftAlone) {
  std::filesystem::create_directories(data_dir());
  query_column(db(), "PRAGMA user_version = 10");
  std::ifstream before_stream(db(), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(before_stream)), {});
  auto org = open_local_organisation(options_for(data_dir()));
  ASSERT_FALSE(org);
  EXPECT_EQ(org.error().text(),
            "the database is at schema version 10, newer than this build knows (9); update Ruk to open it");
  std::ifstream after_stream(db(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_stream)), {}), before);
}

TEST_F(LocalOrganisationTest, AKeyManagementSettingRefusesTheStartUnlessBlank) {
  struct Case {
    std::string value;
    bool starts;
  };
  for (const auto& c : {Case{"arn:kms", false}, Case{"  \t", true}, Case{"", true}}) {
    auto options = options_for(data_dir());
    options.env = environment({{"USER", "ada"}, {"DATA_KEY_KMS_KEY_ID", c.value}});
    auto org = open_local_organisation(std::move(options));
    EXPECT_EQ(org.has_value(), c.starts) << "'" << c.value << "'";
    if (!org) {
      EXPECT_EQ(org.error().text(), "DATA_KEY_KMS_KEY_ID is set, but this build has no KMS support");
    }
  }
}

TEST_F(LocalOrganisationTest, AnOrganisationWithoutALocalOwnerDoesNotStart) {
  {
    std::filesystem::create_directories(data_dir());
    auto stores = open_local_stores(data_dir(), std::make_shared<SystemClock>());
    ASSERT_TRUE(stores);
    store::OrganisationRecord org;
    org.id = "o1";
    org.slug = "local";
    org.name = "Local";
    ASSERT_TRUE(stores->bundle.organisation_store->create_organisation(org, {}));
  }
  auto org = open_local_organisation(options_for(data_dir()));
  ASSERT_FALSE(org);
  EXPECT_EQ(org.error().text(), "the Local organisation has no owner");
}

TEST_F(LocalOrganisationTest, TheSessionIsRenewedOnlyWhenMoreThanADayOld) {
  auto org = start();
  ASSERT_TRUE(org);
  const auto issued = org->cached_session();
  EXPECT_EQ(org->authorization(issued.issued_at.plus(std::chrono::seconds(86'400))).value(), issued.authorization);
  EXPECT_EQ(org->authorization(issued.issued_at.minus(std::chrono::hours(5))).value(), issued.authorization)
      << "a clock that went back does not renew";
  auto renewed = org->authorization(issued.issued_at.plus(std::chrono::seconds(86'401)));
  ASSERT_TRUE(renewed);
  EXPECT_NE(*renewed, issued.authorization);
  EXPECT_EQ(query_column(db(), "SELECT count(*) FROM sessions"), std::vector<std::string>{"1"});
}

TEST_F(LocalOrganisationTest, EventsOfMemoryKeptAreasAreRelayedToo) {
  auto consumer = std::make_shared<RecordingConsumer>();
  auto options = options_for(data_dir());
  options.neighbours.events = consumer;
  auto org = start(std::move(options));
  ASSERT_TRUE(org);
  EXPECT_TRUE(consumer->await_subject("ruk.events.v1.organisation.created")) << "from the SQLite outbox";

  store::OutboxEvent event;
  event.id = "memory-event";
  event.subject = "ruk.events.v1.ai_settings.updated";
  event.organisation_id = org->owner().organisation_id;
  event.created_at = Instant::from_unix_seconds(1);
  store::AiSettingsRecord settings;
  ASSERT_TRUE(org->services()->core.stores.ai_settings_store->put_ai_settings(org->owner().organisation_id, settings,
                                                                             std::span(&event, 1)));
  EXPECT_TRUE(consumer->await_subject("ruk.events.v1.ai_settings.updated")) << "from the memory store's outbox";
}

// A client that refuses every request with the same error.
class CannedClient final : public agent::ModelClient {
 public:
  Result<std::unique_ptr<agent::ProviderEventStream>, agent::ModelError> stream_messages(const agent::ModelRequest&,
                                                                                         std::stop_token) override {
    return fail(agent::ModelError::of(agent::ModelError::Kind::kOverloaded));
  }
};

TEST_F(LocalOrganisationTest, TheModelClientDecidesWhetherAgentTurnsRun) {
  auto options = options_for(data_dir());
  options.model_client = std::make_shared<CannedClient>();
  auto org = start(std::move(options));
  ASSERT_TRUE(org);
  EXPECT_TRUE(supported(*org, "agent.turn"));
  EXPECT_EQ(org->model_client()->stream_messages({}, {}).error().kind, agent::ModelError::Kind::kOverloaded);
  install_model_client(org->jobs(), *org->model_client(), nullptr);
  EXPECT_FALSE(supported(*org, "agent.turn"));
  EXPECT_EQ(org->model_client()->stream_messages({}, {}).error().message, "the assistant is not configured");
}

}  // namespace
}  // namespace ruk::local
