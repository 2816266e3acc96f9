// The record rules of a user update shared by both stores: when the stored user has moved on from
// the caller's copy, and the three-way merge of the caller's change into the stored user.
// Pure functions; safe from any thread.
#pragma once

#include "ruk/core/store/records/user_record.hpp"

namespace ruk::store {

// True when `stored` changed, since the caller read `before`, in a field the caller also changes
// (its status always counts).
[[nodiscard]] bool user_moved_on(const UserRecord& stored, const UserRecord& before, const UserRecord& after);

// `stored` with only the fields the caller changed from `before` to `after` taken from `after`.
[[nodiscard]] UserRecord merge_user_update(const UserRecord& stored, const UserRecord& before,
                                           const UserRecord& after);

}  // namespace ruk::store
