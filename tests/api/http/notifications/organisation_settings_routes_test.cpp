// The organisation's conversation settings, on each store: defaults, one event per changed value
// with the row, the retention's range, and who may read and change them.
#include <boost/json.hpp>

#include "notifications_fixture.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"

namespace ruk::api::notifications {
namespace {

using api::testing::body_text;

constexpr const char* kPath = "/v1/organisations/o1/conversation-settings";

class OrganisationSettingsRoutes : public testing::NotificationsWorld {
 protected:
  std::unique_ptr<Router> router;
  OrganisationSettingsRoutes() {
    auto admin = testing::person("o1", "u-admin");
    admin.user.role = store::Role::kAdmin;
    sessions->sessions["admin"] = admin;
    auto settings = std::make_shared<NotificationsRouteSettings>();
    settings->clock = harness->clock;
    router = router_of(organisation_settings_routes(settings));
  }
  Response patch(const std::string& body) { return call(*router, "PATCH", kPath, "admin", body); }
};

// Guards the change rules: defaults, one event per value actually changed, retention checked
// first so an invalid one changes nothing, null removes, repeats write nothing.
TEST_P(OrganisationSettingsRoutes, ChangesAreAuditedOnce) {
  auto read = call(*router, "GET", kPath, "admin");
  ASSERT_EQ(read.status, 200) << body_text(read);
  EXPECT_EQ(body_text(read), R"({"retention_days":null,"email_previews":false})");

  const struct {
    std::string body;
    int status;
    std::string answer_or_code;
    std::size_t events_after;
  } steps[] = {
      {"{}", 200, R"({"retention_days":null,"email_previews":false})", 0},
      {R"({"retention_days":null,"email_previews":null})", 200, R"({"retention_days":null,"email_previews":false})", 0},
      {R"({"retention_days":30})", 200, R"({"retention_days":30,"email_previews":false})", 1},
      {R"({"retention_days":0})", 422, "validation_failed", 1},
      {R"({"retention_days":5000,"email_previews":true})", 422, "validation_failed", 1},
      {R"({"retention_days":-1})", 422, "invalid_body", 1},
      {R"({"retention_days":"30"})", 422, "invalid_body", 1},
      {R"({"retention":30})", 422, "invalid_body", 1},
      {R"({"retention_days":30})", 200, R"({"retention_days":30,"email_previews":false})", 1},
      {R"({"retention_days":3650,"email_previews":true})", 200, R"({"retention_days":3650,"email_previews":true})", 3},
      {R"({"retention_days":null})", 200, R"({"retention_days":null,"email_previews":true})", 4},
  };
  for (const auto& step : steps) {
    auto r = patch(step.body);
    EXPECT_EQ(r.status, step.status) << step.body;
    if (step.status == 200) {
      EXPECT_EQ(body_text(r), step.answer_or_code) << step.body;
    } else {
      EXPECT_EQ(error_of(r).substr(0, step.answer_or_code.size()), step.answer_or_code) << step.body;
    }
    EXPECT_EQ(outbox_size(), step.events_after) << step.body;
  }
}

// Guards who may call: members, API keys, other organisations and a closed gate are refused.
TEST_P(OrganisationSettingsRoutes, OnlyAdministratorsOfTheOrganisation) {
  auto member = call(*router, "GET", kPath, "ada");
  EXPECT_EQ(member.status, 403);
  EXPECT_EQ(error_of(member), "forbidden: this requires the admin or owner role");
  auto key = call(*router, "PATCH", kPath, "key", R"({"email_previews":true})");
  EXPECT_EQ(error_of(key), "insufficient_scope: API keys never invite, mention or reach people");
  EXPECT_EQ(call(*router, "GET", "/v1/organisations/o2/conversation-settings", "admin").status, 404);
  open_gate(false);
  auto closed = patch(R"({"email_previews":true})");
  EXPECT_EQ(error_of(closed), "not_found: conversation people not found");
  EXPECT_EQ(outbox_size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Stores, OrganisationSettingsRoutes,
                         ::testing::Values(testing::StoreKind::kMemory, testing::StoreKind::kSqlite),
                         testing::store_name);

}  // namespace
}  // namespace ruk::api::notifications
