// The neighbours' operations that are plain reads and removals of stores that exist already (flows
// and their runs, sandbox sessions, change sets and code runs, drive mounts), over the `Stores`
// bundle; everything else is answered as the base class answers it until its area plugs in.
// Safe from any thread: it keeps only the store handles.
#pragma once

#include "ruk/core/domain/space_neighbours.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::domain {

class StoreSpaceNeighbours : public SpaceNeighbours {
 public:
  explicit StoreSpaceNeighbours(store::Stores stores) : stores_(std::move(stores)) {}

  SpaceResult<std::vector<FlowRef>> list_flows(const std::string& organisation_id) override;
  SpaceResult<FlowRunPage> list_flow_runs(const std::string& organisation_id, const std::string& flow_id,
                                          const std::optional<FlowRunCursor>& after, std::uint32_t limit) override;
  SpaceResult<std::optional<SandboxSession>> get_sandbox_session(const std::string& organisation_id,
                                                                 const std::string& conversation_id) override;
  SpaceResult<std::vector<std::string>> list_conversation_change_sets(const std::string& organisation_id,
                                                                      const std::string& conversation_id) override;
  SpaceResult<void> delete_conversation_change_sets(const std::string& organisation_id,
                                                    const std::string& conversation_id) override;
  SpaceResult<void> delete_space_code_runs(const std::string& organisation_id,
                                           const std::string& workspace_id) override;
  SpaceResult<std::vector<DriveMount>> list_mounts(const std::string& organisation_id) override;

 private:
  store::Stores stores_;
};

}  // namespace ruk::domain
