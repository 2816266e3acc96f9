// Record ids: UUID v4 and time-ordered UUID v7 in canonical lower-case text.
// Safe to call from any thread; v7 ids made by one process increase strictly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruk {

using UuidBytes = std::array<std::uint8_t, 16>;

// A new record id: UUID version 7 (48-bit millisecond time, 42-bit counter, 32 random bits).
[[nodiscard]] std::string new_uuid_v7_string();

// A new random UUID version 4.
[[nodiscard]] std::string new_uuid_v4_string();

// The 36-character canonical text of 16 bytes.
[[nodiscard]] std::string uuid_to_string(const UuidBytes& bytes);

// Whether text is a UUID in canonical form: lower-case hex in groups of 8-4-4-4-12.
[[nodiscard]] bool is_canonical_uuid(std::string_view text);

// The state of the v7 generator, separate so that tests can drive it with their own clock.
class UuidV7Generator {
 public:
  // Makes the 16 bytes of the next id for the given Unix time in milliseconds.
  [[nodiscard]] UuidBytes next(std::int64_t unix_millis);

 private:
  std::int64_t last_millis_ = -1;
  std::uint64_t counter_ = 0;
};

}  // namespace ruk
