// The frame of the domain tests of organisations, spaces and members: one fixture run against every
// store of the contract suites' table (the areas a store does not keep come from a memory store
// sharing its clock, as the Local organisation wires them), with the domain's services over it,
// neighbours that record what they were asked, and small builders of organisations, people and
// spaces.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contract/contract_base.hpp"
#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain::testing {

// Neighbours that answer from what a test puts in and record the calls made.
class RecordingNeighbours : public SpaceNeighbours {
 public:
  std::vector<ShareSpace> share_spaces;
  std::vector<ImportSpace> import_spaces;
  std::optional<std::string> default_import;
  std::vector<SpacePackage> packages;
  std::map<std::string, std::string> package_files;  // path -> bytes
  std::vector<FlowRef> flows;
  std::map<std::string, std::vector<FlowRunSummary>> flow_runs;  // flow id -> runs, ascending
  std::map<std::string, SandboxSession> sandbox_sessions;        // conversation id -> session
  std::set<std::string> answering;                               // conversations still answering
  std::map<std::string, ScimState> scim;                         // user id -> state
  std::optional<SpaceError> fail_unbind;
  bool email_available = true;

  std::vector<std::string> calls() const;
  std::vector<std::string> cancelled_runs() const;
  std::vector<std::pair<ImageKind, std::string>> reclaimed() const;
  std::vector<EmailRequest> emails() const;

  SpaceResult<std::optional<ShareSpace>> get_share_space(const std::string& organisation_id,
                                                         const std::string& workspace_id) override;
  SpaceResult<std::vector<ShareSpace>> list_share_spaces(const std::string& organisation_id) override;
  SpaceResult<std::vector<ImportSpace>> list_import_spaces(const std::string& organisation_id) override;
  SpaceResult<std::optional<std::string>> default_import_space(const std::string& organisation_id) override;
  SpaceResult<std::vector<SpacePackage>> load_space_packages(const std::string&, const std::string&) override;
  SpaceResult<std::optional<PackageFile>> get_package_file(const PackageVersionKey&, const std::string& path) override;
  SpaceResult<void> unbind_space_channels(const std::string&, const std::string& workspace_id,
                                          const std::string& reason) override;
  SpaceResult<void> refresh_app_instances(const std::string&, const std::string& workspace_id,
                                          const std::string& reason) override;
  void notify_frontend_grants(std::span<const store::OutboxEvent> events) override;
  SpaceResult<std::vector<FlowRef>> list_flows(const std::string&) override;
  SpaceResult<FlowRunPage> list_flow_runs(const std::string&, const std::string& flow_id,
                                          const std::optional<FlowRunCursor>& after, std::uint32_t limit) override;
  SpaceResult<void> cancel_flow_run(const std::string&, const std::string& run_id, const std::string&) override;
  SpaceResult<std::optional<SandboxSession>> get_sandbox_session(const std::string&,
                                                                 const std::string& conversation_id) override;
  SpaceResult<void> purge_file(const store::FileRecord& file) override;
  SpaceResult<void> purge_folder_tree(const store::FolderRecord& folder) override;
  void reclaim_image(ImageKind kind, const std::string&, const store::ImageName& image) override;
  SpaceResult<bool> delete_conversation_for_purge(const store::ConversationRecord& conversation) override;
  SpaceResult<void> ensure_email_available() override;
  SpaceResult<store::OutboxEvent> request_email(const std::optional<std::string>& actor,
                                                const std::string& organisation_id,
                                                const EmailRequest& request) override;
  SpaceResult<std::optional<ScimState>> get_provisioning_state(const std::string&, const std::string& user_id) override;
  SpaceResult<bool> find_scim_user(const std::string&, const std::string& user_id) override;

 private:
  void record(std::string call);
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> cancelled_runs_;
  std::vector<std::pair<ImageKind, std::string>> reclaimed_;
  std::vector<EmailRequest> emails_;
};

// Stores through to the real store; a test can change the policy behind the lease right before
// each swap, and make the logo's write fail.
class WrappedOrganisations final : public store::OrganisationStore {
 public:
  explicit WrappedOrganisations(std::shared_ptr<store::OrganisationStore> inner) : inner_(std::move(inner)) {}
  int meddle = 0;  // how many swaps find the policy changed
  bool fail_logo = false;

  store::StoreResult<void> create_organisation(const store::OrganisationRecord& r,
                                               std::span<const store::OutboxEvent> e) override {
    return inner_->create_organisation(r, e);
  }
  store::StoreResult<void> create_organisation_with_owner(const store::OrganisationRecord& r,
                                                          const store::UserRecord& o,
                                                          std::span<const store::OutboxEvent> e) override {
    return inner_->create_organisation_with_owner(r, o, e);
  }
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation(const std::string& id) override {
    return inner_->get_organisation(id);
  }
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation_by_slug(const std::string& s) override {
    return inner_->get_organisation_by_slug(s);
  }
  store::StoreResult<std::optional<store::OrganisationRecord>> find_organisation_by_issuer(
      const std::string& i) override {
    return inner_->find_organisation_by_issuer(i);
  }
  store::StoreResult<store::Page<store::OrganisationRecord>> list_organisations(const store::PageRequest& p) override {
    return inner_->list_organisations(p);
  }
  store::StoreResult<void> update_organisation(const store::OrganisationRecord& r,
                                               std::span<const store::OutboxEvent> e) override {
    return inner_->update_organisation(r, e);
  }
  store::StoreResult<bool> swap_login_config(const std::string& id, const store::LoginConfigRecord& expected,
                                             const store::LoginConfigRecord& replacement, Instant at,
                                             std::span<const store::OutboxEvent> e) override {
    if (meddle > 0) {
      --meddle;
      auto current = expected;
      current.session_ttl_minutes += 1;
      (void)inner_->swap_login_config(id, expected, current, at, {});
    }
    return inner_->swap_login_config(id, expected, replacement, at, e);
  }
  store::StoreResult<void> set_organisation_logo(const std::string& id, const std::optional<store::ImageName>& logo,
                                                 Instant at, std::span<const store::OutboxEvent> e) override {
    if (fail_logo) return fail(store::StoreError::transient("busy"));
    return inner_->set_organisation_logo(id, logo, at, e);
  }
  store::StoreResult<void> set_app_approval(const std::string& id, store::AppApproval a, Instant at,
                                            std::span<const store::OutboxEvent> e) override {
    return inner_->set_app_approval(id, a, at, e);
  }

 private:
  std::shared_ptr<store::OrganisationStore> inner_;
};

class DomainTest : public store::testing::StoreContract {
 protected:
  void SetUp() override;

  // An organisation with its owner (active, role owner) and the caller acting as that owner.
  store::OrganisationRecord make_organisation(const std::string& id = "o1");
  store::UserRecord make_user(const std::string& organisation_id, const std::string& id, store::Role role,
                              store::UserStatus status = store::UserStatus::kActive);
  // A space stored directly (no events), optionally with members.
  store::WorkspaceRecord make_space(const std::string& organisation_id, const std::string& id,
                                    const std::string& name = "");
  void add_member(const store::WorkspaceRecord& space, const std::string& user_id, store::WorkspaceRole role,
                  store::JoinedVia via = store::JoinedVia::kAdded);
  store::WorkspaceRecord read_space(const std::string& organisation_id, const std::string& id);

 public:
  // A caller acting as the person, whose step-up passes.
  static Caller caller_of(const store::UserRecord& user);

 protected:
  // The event types in the outbox, in order of shard then id.
  std::vector<std::string> event_types();

  SpaceServices services_;
  std::shared_ptr<RecordingNeighbours> neighbours_ = std::make_shared<RecordingNeighbours>();
  std::shared_ptr<void> filler_;  // the memory store that keeps the areas the store under test lacks
};

// Runs a suite against every store: Stores/Suite.Case/Memory, Stores/Suite.Case/Sqlite.
#define RUK_DOMAIN_SUITE(Suite)                                                                     \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::ValuesIn(::ruk::store::testing::store_factories()), \
                           [](const ::testing::TestParamInfo<::ruk::store::testing::StoreFactory>& info) { \
                             return info.param.name;                                                 \
                           })

// The error's code, "store:<message>" for a store error, "identity" for a provider's error.
std::string code_of(const SpaceError& error);

}  // namespace ruk::domain::testing
