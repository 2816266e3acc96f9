// The user row writer and the organisation's user-count change, shared by the organisation and
// user areas of the SQLite store. Call with the store's lock held, inside a write transaction.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/sqlite/connection.hpp"

namespace ruk::store::sqlite {

[[nodiscard]] StoreResult<void> write_user_row(Connection& conn, const UserRecord& record);

// Adds `delta` to the organisation's user_count; an organisation without a row is left alone.
[[nodiscard]] StoreResult<void> change_user_count(Connection& conn, const std::string& organisation_id,
                                                  std::int64_t delta);

}  // namespace ruk::store::sqlite
