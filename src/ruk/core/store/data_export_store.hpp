// Personal-data export requests: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class DataExportStore {
 public:
  virtual ~DataExportStore() = default;

  [[nodiscard]] virtual StoreResult<void> put_data_export(const DataExportRecord& record,
                                                          std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<DataExportRecord>> get_data_export(
      const std::string& organisation_id, const std::string& export_id) = 0;
  // Highest id first; the position key is an export id.
  [[nodiscard]] virtual StoreResult<Page<DataExportRecord>> list_my_data_exports(
      const std::string& organisation_id, const std::string& requested_by, const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<DataExportRecord>> list_data_exports(
      const std::string& organisation_id) = 0;
};

}  // namespace ruk::store
