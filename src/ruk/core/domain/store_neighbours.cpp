#include "ruk/core/domain/store_neighbours.hpp"

#include "ruk/core/store/connector_store.hpp"
#include "ruk/core/store/flow_store.hpp"
#include "ruk/core/store/sandbox_store.hpp"

namespace ruk::domain {

namespace {

// A stored run's status by the flow engine's order of run states.
FlowRunStatus run_status(std::uint8_t status) {
  return status <= static_cast<std::uint8_t>(FlowRunStatus::kAbandoned) ? static_cast<FlowRunStatus>(status)
                                                                        : FlowRunStatus::kAbandoned;
}

}  // namespace

SpaceResult<std::vector<FlowRef>> StoreSpaceNeighbours::list_flows(const std::string& organisation_id) {
  if (!stores_.flow_store) return SpaceNeighbours::list_flows(organisation_id);
  std::vector<FlowRef> flows;
  for (const auto& flow : RUK_TRY(from_store(stores_.flow_store->list_flows(organisation_id)))) {
    flows.push_back({flow.id, flow.workspace_id});
  }
  return flows;
}

SpaceResult<FlowRunPage> StoreSpaceNeighbours::list_flow_runs(const std::string& organisation_id,
                                                              const std::string& flow_id,
                                                              const std::optional<FlowRunCursor>& after,
                                                              std::uint32_t limit) {
  if (!stores_.flow_store) return SpaceNeighbours::list_flow_runs(organisation_id, flow_id, after, limit);
  std::optional<store::TimeCursor> cursor;
  if (after) cursor = store::TimeCursor{after->at, after->run_id};
  auto page = RUK_TRY(from_store(stores_.flow_store->list_runs(organisation_id, flow_id, cursor, limit)));
  FlowRunPage runs;
  for (const auto& run : page.items) runs.items.push_back({run.id, run_status(run.status), run.created_at});
  runs.more = page.next_cursor.has_value();
  return runs;
}

SpaceResult<std::optional<SandboxSession>> StoreSpaceNeighbours::get_sandbox_session(
    const std::string& organisation_id, const std::string& conversation_id) {
  if (!stores_.sandbox_store) return SpaceNeighbours::get_sandbox_session(organisation_id, conversation_id);
  auto session =
      RUK_TRY(from_store(stores_.sandbox_store->get_sandbox_session(organisation_id, conversation_id)));
  if (!session) return std::optional<SandboxSession>();
  std::optional<std::string> job;
  if (!session->job_id.empty()) job = session->job_id;
  return std::optional(SandboxSession{session->state, session->expires_at, std::move(job)});
}

SpaceResult<std::vector<std::string>> StoreSpaceNeighbours::list_conversation_change_sets(
    const std::string& organisation_id, const std::string& conversation_id) {
  if (!stores_.sandbox_store) {
    return SpaceNeighbours::list_conversation_change_sets(organisation_id, conversation_id);
  }
  std::vector<std::string> ids;
  for (const auto& change_set :
       RUK_TRY(from_store(stores_.sandbox_store->list_sandbox_change_sets(organisation_id, conversation_id)))) {
    ids.push_back(change_set.id);
  }
  return ids;
}

SpaceResult<void> StoreSpaceNeighbours::delete_conversation_change_sets(const std::string& organisation_id,
                                                                        const std::string& conversation_id) {
  if (!stores_.sandbox_store) {
    return SpaceNeighbours::delete_conversation_change_sets(organisation_id, conversation_id);
  }
  for (const auto& id : RUK_TRY(list_conversation_change_sets(organisation_id, conversation_id))) {
    RUK_CHECK(from_store(stores_.sandbox_store->delete_sandbox_change_set(organisation_id, conversation_id, id, {})));
  }
  return {};
}

SpaceResult<void> StoreSpaceNeighbours::delete_space_code_runs(const std::string& organisation_id,
                                                               const std::string& workspace_id) {
  if (!stores_.sandbox_store) return SpaceNeighbours::delete_space_code_runs(organisation_id, workspace_id);
  return from_store(stores_.sandbox_store->delete_space_code_runs(organisation_id, workspace_id));
}

SpaceResult<std::vector<DriveMount>> StoreSpaceNeighbours::list_mounts(const std::string& organisation_id) {
  if (!stores_.connector_store) return SpaceNeighbours::list_mounts(organisation_id);
  std::vector<DriveMount> mounts;
  for (const auto& mount : RUK_TRY(from_store(stores_.connector_store->list_mounts(organisation_id)))) {
    mounts.push_back({mount.id, mount.workspace_id, mount.folder_id});
  }
  return mounts;
}

}  // namespace ruk::domain
