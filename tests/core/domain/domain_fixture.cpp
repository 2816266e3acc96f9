#include "domain_fixture.hpp"

#include <algorithm>

#include "memory/memory_harness.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/access.pb.h"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::domain::testing {

void RecordingNeighbours::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}
std::vector<std::string> RecordingNeighbours::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<std::string> RecordingNeighbours::cancelled_runs() const {
  std::lock_guard lock(mutex_);
  return cancelled_runs_;
}
std::vector<std::pair<ImageKind, std::string>> RecordingNeighbours::reclaimed() const {
  std::lock_guard lock(mutex_);
  return reclaimed_;
}
std::vector<EmailRequest> RecordingNeighbours::emails() const {
  std::lock_guard lock(mutex_);
  return emails_;
}

SpaceResult<std::optional<ShareSpace>> RecordingNeighbours::get_share_space(const std::string&,
                                                                           const std::string& workspace_id) {
  for (const auto& share : share_spaces)
    if (share.workspace_id == workspace_id) return std::optional(share);
  return std::optional<ShareSpace>();
}
SpaceResult<std::vector<ShareSpace>> RecordingNeighbours::list_share_spaces(const std::string&) {
  record("list_share_spaces");
  return share_spaces;
}
SpaceResult<std::vector<ImportSpace>> RecordingNeighbours::list_import_spaces(const std::string&) {
  return import_spaces;
}
SpaceResult<std::optional<std::string>> RecordingNeighbours::default_import_space(const std::string&) {
  return default_import;
}
SpaceResult<std::vector<SpacePackage>> RecordingNeighbours::load_space_packages(const std::string&,
                                                                                const std::string&) {
  return packages;
}
SpaceResult<std::optional<PackageFile>> RecordingNeighbours::get_package_file(const PackageVersionKey&,
                                                                             const std::string& path) {
  auto it = package_files.find(path);
  if (it == package_files.end()) return std::optional<PackageFile>();
  return std::optional(PackageFile{path, "text/markdown", it->second});
}
SpaceResult<void> RecordingNeighbours::unbind_space_channels(const std::string&, const std::string& workspace_id,
                                                             const std::string& reason) {
  record("unbind " + workspace_id + " " + reason);
  if (fail_unbind) return fail(*fail_unbind);
  return {};
}
SpaceResult<void> RecordingNeighbours::refresh_app_instances(const std::string&, const std::string& workspace_id,
                                                             const std::string& reason) {
  record("refresh " + workspace_id + " " + reason);
  return {};
}
void RecordingNeighbours::notify_frontend_grants(std::span<const store::OutboxEvent> events) {
  for (const auto& event : events) record("grants " + event.subject);
}
SpaceResult<std::vector<FlowRef>> RecordingNeighbours::list_flows(const std::string&) { return flows; }
SpaceResult<FlowRunPage> RecordingNeighbours::list_flow_runs(const std::string&, const std::string& flow_id,
                                                             const std::optional<FlowRunCursor>& after,
                                                             std::uint32_t limit) {
  FlowRunPage page;
  for (const auto& run : flow_runs[flow_id]) {
    if (after && std::pair(run.at, run.run_id) <= std::pair(after->at, after->run_id)) continue;
    if (page.items.size() == limit) {
      page.more = true;
      break;
    }
    page.items.push_back(run);
  }
  return page;
}
SpaceResult<void> RecordingNeighbours::cancel_flow_run(const std::string&, const std::string& run_id,
                                                       const std::string&) {
  std::lock_guard lock(mutex_);
  cancelled_runs_.push_back(run_id);
  return {};
}
SpaceResult<std::optional<SandboxSession>> RecordingNeighbours::get_sandbox_session(
    const std::string&, const std::string& conversation_id) {
  auto it = sandbox_sessions.find(conversation_id);
  if (it == sandbox_sessions.end()) return std::optional<SandboxSession>();
  return std::optional(it->second);
}
SpaceResult<void> RecordingNeighbours::purge_file(const store::FileRecord& file) {
  record("purge_file " + file.id);
  return {};
}
SpaceResult<void> RecordingNeighbours::purge_folder_tree(const store::FolderRecord& folder) {
  record("purge_folder " + folder.id);
  return {};
}
void RecordingNeighbours::reclaim_image(ImageKind kind, const std::string&, const store::ImageName& image) {
  std::lock_guard lock(mutex_);
  reclaimed_.emplace_back(kind, image.value);
}
SpaceResult<bool> RecordingNeighbours::delete_conversation_for_purge(const store::ConversationRecord& conversation) {
  record("delete_conversation " + conversation.id);
  return !answering.contains(conversation.id);
}
SpaceResult<void> RecordingNeighbours::ensure_email_available() {
  if (email_available) return {};
  return SpaceNeighbours::ensure_email_available();
}
SpaceResult<store::OutboxEvent> RecordingNeighbours::request_email(const std::optional<std::string>& actor,
                                                                   const std::string& organisation_id,
                                                                   const EmailRequest& request) {
  {
    std::lock_guard lock(mutex_);
    emails_.push_back(request);
  }
  events::v1::EmailRequested message;
  message.set_email_id("email-" + request.recipient.id);
  message.set_template_(request.template_name);
  return events::build_event_envelope(actor, organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::email_requested>(std::move(message)));
}
SpaceResult<std::optional<ScimState>> RecordingNeighbours::get_provisioning_state(const std::string&,
                                                                                 const std::string& user_id) {
  auto it = scim.find(user_id);
  if (it == scim.end()) return std::optional<ScimState>();
  return std::optional(it->second);
}
SpaceResult<bool> RecordingNeighbours::find_scim_user(const std::string&, const std::string& user_id) {
  return scim.contains(user_id);
}

void DomainTest::SetUp() {
  StoreContract::SetUp();
  // The areas the store under test does not keep come from memory, as in the Local organisation.
  auto memory = store::memory::MemoryStore::create(store::memory::MemoryClocks{harness_->clock, harness_->clock});
  store::Stores filled = store::memory::memory_bundle(memory);
  if (auto* sqlite = dynamic_cast<store::testing::SqliteHarness*>(harness_.get())) {
    store::sqlite::assign_sqlite_stores(filled, sqlite->store);
  } else {
    filled = harness_->stores;
  }
  filler_ = memory;
  services_.stores = filled;
  services_.clock = harness_->clock;
  services_.neighbours = neighbours_;
  services_.settings.app_base = "https://ruk.example";
  services_.lease_retry = LeaseRetry{3, std::chrono::milliseconds(0)};
}

store::OrganisationRecord DomainTest::make_organisation(const std::string& id) {
  store::OrganisationRecord org;
  org.id = id;
  org.slug = "slug-" + id;
  org.name = "Org " + id;
  org.created_at = now();
  org.updated_at = now();
  EXPECT_TRUE(services_.stores.organisation_store->create_organisation(org, {}));
  return org;
}

store::UserRecord DomainTest::make_user(const std::string& organisation_id, const std::string& id, store::Role role,
                                        store::UserStatus status) {
  store::UserRecord user = new_user_record(organisation_id, id + "@example.org", "User " + id, role,
                                           store::UserIdentity{"local", id}, now());
  user.id = id;
  user.status = status;
  auto created = services_.stores.user_store->create_user(user, {});
  EXPECT_TRUE(created) << created.error().message();
  return user;
}

store::WorkspaceRecord DomainTest::make_space(const std::string& organisation_id, const std::string& id,
                                              const std::string& name) {
  store::WorkspaceRecord space;
  space.organisation_id = organisation_id;
  space.id = id;
  space.name = name.empty() ? "Space " + id : name;
  space.colour = "green";
  space.revision = 1;
  space.created_by = "u-owner";
  space.created_at = now();
  space.updated_at = now();
  auto created = services_.stores.workspace_store->create_workspace(space, {}, {});
  EXPECT_TRUE(created) << created.error().message();
  return space;
}

void DomainTest::add_member(const store::WorkspaceRecord& space, const std::string& user_id, store::WorkspaceRole role,
                            store::JoinedVia via) {
  store::WorkspaceMemberRecord member;
  member.organisation_id = space.organisation_id;
  member.workspace_id = space.id;
  member.user_id = user_id;
  member.workspace_role = role;
  member.joined_via = via;
  member.joined_at = now();
  member.updated_at = now();
  ASSERT_TRUE(services_.stores.workspace_store->put_member(std::span(&member, 1), {}, {}));
}

store::WorkspaceRecord DomainTest::read_space(const std::string& organisation_id, const std::string& id) {
  auto space = services_.stores.workspace_store->get_workspace(organisation_id, id);
  EXPECT_TRUE(space && *space);
  return space && *space ? **space : store::WorkspaceRecord{};
}

Caller DomainTest::caller_of(const store::UserRecord& user) {
  Caller caller;
  caller.user = user;
  caller.step_up = []() -> Result<void, Refusal> { return {}; };
  return caller;
}

std::vector<std::string> DomainTest::event_types() {
  std::vector<store::OutboxEvent> all;
  for (const auto& outbox : {services_.stores.outbox_store,
                             store::memory::memory_bundle(std::static_pointer_cast<store::memory::MemoryStore>(filler_))
                                 .outbox_store}) {
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = outbox->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 10'000);
      if (page) all.insert(all.end(), page->events.begin(), page->events.end());
    }
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id == b.id; }), all.end());
  std::vector<std::string> types;
  constexpr std::string_view kPrefix = "ruk.events.v1.";
  for (const auto& event : all) types.push_back(event.subject.substr(kPrefix.size()));
  return types;
}

std::string code_of(const SpaceError& error) {
  if (const auto* s = error.as<store::StoreError>()) return "store:" + s->message();
  if (error.as<identity::IdentityError>()) return "identity";
  return error.code();
}

}  // namespace ruk::domain::testing
