// The share of a due entry: the sweeps of flows and triggers split their due indexes into 16
// buckets so that each share can be read on its own. Shared by the stores and their callers
// (who compute the bucket of step and run timers themselves). Pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace ruk::store {

inline constexpr std::int32_t kDueBucketCount = 16;

// The low four bits of the second byte of the SHA-256 digest of `text`: 0 to 15.
[[nodiscard]] std::int32_t due_bucket(std::string_view text);

}  // namespace ruk::store
