// The per-start invoke key of the command bridge: 16 bytes from the system's random source,
// written as 20 characters of Z85. It lives only in memory; the bridge accepts a command only
// when it carries the key. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ruk::shell {

// Z85: each group of 4 bytes read big-endian and written as 5 base-85 digits, most significant
// first. None when the length is not a multiple of 4.
[[nodiscard]] std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// A fresh key; a failing random source stops the process.
[[nodiscard]] std::string make_invoke_key();

}  // namespace ruk::shell
