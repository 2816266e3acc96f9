#include "ruk/shell/bridge_server.hpp"

#include "ruk/api/http/router.hpp"
#include "ruk/local/local_organisation.hpp"

namespace ruk::shell {

namespace {

class OrganisationServer final : public BridgeServer {
 public:
  explicit OrganisationServer(std::shared_ptr<local::LocalOrganisation> organisation)
      : organisation_(std::move(organisation)) {}
  Result<std::string, api::ApiError> authorization(Instant now) override { return organisation_->authorization(now); }
  std::string web_view_origin() const override { return organisation_->services()->config().web_view_origin; }
  api::Response handle(api::Request request) override { return organisation_->router().handle(std::move(request)); }

 private:
  std::shared_ptr<local::LocalOrganisation> organisation_;
};

}  // namespace

std::shared_ptr<BridgeServer> organisation_server(std::shared_ptr<local::LocalOrganisation> organisation) {
  return std::make_shared<OrganisationServer>(std::move(organisation));
}

}  // namespace ruk::shell
