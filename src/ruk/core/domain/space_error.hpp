// Why a space operation did not complete: something it needs does not exist, or the store failed.
// The API layer maps it to its answer once, at the edge. Value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ruk/core/store/store_error.hpp"

namespace ruk::domain {

struct SpaceError {
  enum class Kind : std::uint8_t { kNotFound, kStore };
  Kind kind = Kind::kStore;
  std::string missing;                     // kNotFound: the noun, such as "organisation"
  std::optional<store::StoreError> store;  // kStore

  [[nodiscard]] static SpaceError not_found(std::string noun) { return {Kind::kNotFound, std::move(noun), {}}; }
  [[nodiscard]] static SpaceError from_store(store::StoreError error) { return {Kind::kStore, {}, std::move(error)}; }
  // "organisation not found", or the store error's message.
  [[nodiscard]] std::string message() const { return store ? store->message() : missing + " not found"; }
};

}  // namespace ruk::domain
