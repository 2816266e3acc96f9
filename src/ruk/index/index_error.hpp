// The one error of the full-text index: what failed (the engine, opening a directory, the file
// system, an invalid organisation id, a damaged document) and its message. A value type.
#pragma once

#include <cstdint>
#include <string>

namespace ruk::index {

struct IndexError {
  enum class Kind : std::uint8_t { kEngine, kDirectory, kFileSystem, kInvalidId, kCorrupt };
  Kind kind = Kind::kEngine;
  // What the cause said (the engine's or the system's message, the id, the damage).
  std::string detail;

  [[nodiscard]] static IndexError engine(std::string detail) { return {Kind::kEngine, std::move(detail)}; }
  [[nodiscard]] static IndexError directory(std::string detail) { return {Kind::kDirectory, std::move(detail)}; }
  [[nodiscard]] static IndexError file_system(std::string detail) { return {Kind::kFileSystem, std::move(detail)}; }
  [[nodiscard]] static IndexError invalid_id(std::string id) { return {Kind::kInvalidId, std::move(id)}; }
  [[nodiscard]] static IndexError corrupt(std::string detail) { return {Kind::kCorrupt, std::move(detail)}; }

  // The kind's prefix followed by the detail ("index: ...", "not a valid id: ...").
  [[nodiscard]] std::string message() const;

  friend bool operator==(const IndexError&, const IndexError&) = default;
};

}  // namespace ruk::index
