// The one error of the blob stores: a missing object, a body whose length differs from the one
// announced, a body stream that failed, or a storage medium that failed. Value type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ruk::blob {

struct BlobError {
  enum class Kind : std::uint8_t { kNotFound, kLengthMismatch, kBodyFailed, kUnavailable };
  Kind kind = Kind::kUnavailable;
  std::uint64_t expected = 0;  // kLengthMismatch: the length announced
  std::uint64_t actual = 0;    // kLengthMismatch: the bytes received
  std::string detail;          // kBodyFailed: the stream's error; kUnavailable: the cause chain

  [[nodiscard]] static BlobError not_found() { return {Kind::kNotFound, 0, 0, {}}; }
  [[nodiscard]] static BlobError length_mismatch(std::uint64_t expected, std::uint64_t actual) {
    return {Kind::kLengthMismatch, expected, actual, {}};
  }
  [[nodiscard]] static BlobError body_failed(std::string error) { return {Kind::kBodyFailed, 0, 0, std::move(error)}; }
  [[nodiscard]] static BlobError unavailable(std::string chain) { return {Kind::kUnavailable, 0, 0, std::move(chain)}; }
  // A key the store cannot hold: the key quoted, then " is not a valid object key".
  [[nodiscard]] static BlobError invalid_key(std::string_view key);

  // "object not found", "the body had 4 bytes, not the 3 announced", "reading the body failed: ...",
  // "object storage is unavailable: ...".
  [[nodiscard]] std::string text() const;
  friend bool operator==(const BlobError&, const BlobError&) = default;
};

}  // namespace ruk::blob
