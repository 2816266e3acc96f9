// The stores the contract suites run against, and the one place that says where they differ by
// design.
#include "contract/contract_base.hpp"
#include "memory/memory_harness.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {

const std::vector<StoreFactory>& store_factories() {
  static const std::vector<StoreFactory> factories{
      {.name = "Sqlite", .make = [] { return SqliteFactory::make(); }},
      // The memory store keeps what it is given until it is purged or deleted, and indexes each
      // recording of a mention.
      {.name = "Memory",
       .make = [] { return MemoryFactory::make(); },
       .applies_retention = false,
       .mention_per_instant = true},
  };
  return factories;
}

}  // namespace ruk::store::testing
