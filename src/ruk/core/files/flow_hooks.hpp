// What the file operations ask of the flows area when a file changes or goes for good. The
// Local organisation runs no flows: its hooks do nothing and succeed.
// Implementations are shared: safe from any thread.
#pragma once

#include <string>

#include "ruk/core/files/file_error.hpp"

namespace ruk::files {

class FlowHooks {
 public:
  virtual ~FlowHooks() = default;
  // Hands a new version to the flows' bookkeeping; the outcome is not looked at.
  virtual void note_version_for_flows(const std::string& organisation_id, const std::string& file_id,
                                      const std::string& version_id) = 0;
  // Best effort: withdraws the open asks that the flow of this file raised.
  virtual void withdraw_flow_asks(const std::string& organisation_id, const std::string& space_id,
                                  const std::string& file_id) = 0;
  // The flow store's clean-up of a file deleted for good.
  [[nodiscard]] virtual FileResult<void> forget_file_flows(const std::string& organisation_id,
                                                           const std::string& file_id) = 0;
  // The flow activation's clean-up of a flow file deleted for good.
  [[nodiscard]] virtual FileResult<void> forget_flow_file(const std::string& organisation_id,
                                                          const std::string& space_id, const std::string& file_id) = 0;
};

}  // namespace ruk::files

#include <memory>

namespace ruk::files {

// An organisation that runs no flows: nothing to note or withdraw, every clean-up succeeds.
[[nodiscard]] std::shared_ptr<FlowHooks> no_flows();

}  // namespace ruk::files
