#include "ruk/base/ids.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>

#include "ruk/base/time.hpp"

namespace ruk {
namespace {

constexpr std::uint64_t kCounterBits = 42;
constexpr std::uint64_t kCounterLimit = std::uint64_t{1} << kCounterBits;
constexpr std::uint64_t kSeedMask = (std::uint64_t{1} << 41) - 1;

// Ids are not secrets, so they draw from OpenSSL's user-space generator: one system call per id
// would dominate the cost of making one.
void id_random_bytes(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    std::fputs("fatal: the random source failed\n", stderr);
    std::abort();
  }
}

std::uint64_t random_u64() {
  std::array<std::uint8_t, 8> bytes{};
  id_random_bytes(bytes);
  std::uint64_t v = 0;
  for (auto b : bytes) v = (v << 8) | b;
  return v;
}

}  // namespace

UuidBytes UuidV7Generator::next(std::int64_t unix_millis) {
  if (unix_millis > last_millis_) {
    last_millis_ = unix_millis;
    counter_ = random_u64() & kSeedMask;
  } else if (++counter_ >= kCounterLimit) {
    // Counter exhausted within one millisecond: borrow the next millisecond.
    ++last_millis_;
    counter_ = random_u64() & kSeedMask;
  }
  std::array<std::uint8_t, 4> tail{};
  id_random_bytes(tail);

  UuidBytes b{};
  const auto ms = static_cast<std::uint64_t>(last_millis_);
  for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
  const std::uint64_t high12 = counter_ >> 30;
  const std::uint64_t low30 = counter_ & ((std::uint64_t{1} << 30) - 1);
  b[6] = static_cast<std::uint8_t>(0x70 | (high12 >> 8));
  b[7] = static_cast<std::uint8_t>(high12);
  b[8] = static_cast<std::uint8_t>(0x80 | (low30 >> 24));
  b[9] = static_cast<std::uint8_t>(low30 >> 16);
  b[10] = static_cast<std::uint8_t>(low30 >> 8);
  b[11] = static_cast<std::uint8_t>(low30);
  for (int i = 0; i < 4; ++i) b[12 + i] = tail[i];
  return b;
}

std::string new_uuid_v7_string() {
  // One generator per process; the lock covers a few arithmetic steps and a random draw.
  static std::mutex mutex;
  static UuidV7Generator generator;
  const auto millis = now().unix_millis();
  UuidBytes bytes;
  {
    std::lock_guard lock(mutex);
    bytes = generator.next(millis);
  }
  return uuid_to_string(bytes);
}

std::string new_uuid_v4_string() {
  UuidBytes b{};
  id_random_bytes(b);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return uuid_to_string(b);
}

std::string uuid_to_string(const UuidBytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

bool is_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace ruk
