// What the release gate evaluates: live service instances and release marks: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/store/records/release_gate_records.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

class ReleaseGateStore {
 public:
  virtual ~ReleaseGateStore() = default;

  // Stores the instance under (service, instance id) until now + ttl, replacing it whole.
  [[nodiscard]] virtual StoreResult<void> put_release_gate_instance(const ReleaseGateInstance& instance,
                                                                    Ttl ttl) = 0;
  // Instances whose expiry is after now, by service, then instance id.
  [[nodiscard]] virtual StoreResult<std::vector<ReleaseGateInstance>> list_release_gate_instances() = 0;
  [[nodiscard]] virtual StoreResult<void> remove_release_gate_instance(ReleaseGateService service,
                                                                       const std::string& instance_id) = 0;
  // Keeps the first mark of each number.
  [[nodiscard]] virtual StoreResult<void> add_release_gate_mark(const ReleaseGateMark& mark) = 0;
  // Ascending number.
  [[nodiscard]] virtual StoreResult<std::vector<ReleaseGateMark>> list_release_gate_marks() = 0;
};

}  // namespace ruk::store
