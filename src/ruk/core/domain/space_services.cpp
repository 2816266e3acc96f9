#include "ruk/core/domain/space_services.hpp"

namespace ruk::domain {

identity::Capabilities SpaceServices::capabilities() const {
  return identity ? identity->capabilities() : identity::Capabilities{};
}

}  // namespace ruk::domain
