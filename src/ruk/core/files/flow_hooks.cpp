#include "ruk/core/files/flow_hooks.hpp"

namespace ruk::files {

namespace {

class NoFlows final : public FlowHooks {
 public:
  void note_version_for_flows(const std::string&, const std::string&, const std::string&) override {}
  void withdraw_flow_asks(const std::string&, const std::string&, const std::string&) override {}
  FileResult<void> forget_file_flows(const std::string&, const std::string&) override { return {}; }
  FileResult<void> forget_flow_file(const std::string&, const std::string&, const std::string&) override { return {}; }
};

}  // namespace

std::shared_ptr<FlowHooks> no_flows() { return std::make_shared<NoFlows>(); }

}  // namespace ruk::files
