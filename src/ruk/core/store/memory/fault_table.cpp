#include "ruk/core/store/memory/fault_table.hpp"

#include <algorithm>
#include <string>

namespace ruk::store::memory {

namespace {

struct FaultText {
  std::string_view text;
  bool transient = false;  // an unavailable store is worth retrying
};

// By the Fault's value.
constexpr std::array<FaultText, kFaultCount> kTexts{{
    {"conversation delete failed"},
    {"store unavailable", true},
    {"stopped after the deletion's record"},
    {"stopped after the restore's record"},
    {"stopped after removing the record"},
    {"reading placeholder messages failed"},
    {"removing a placeholder message failed"},
    {"listing share spaces failed"},
}};

}  // namespace

StoreError fault_error(Fault fault) {
  const FaultText& entry = kTexts[static_cast<std::size_t>(fault)];
  return entry.transient ? StoreError::transient(std::string(entry.text)) : StoreError::backend(std::string(entry.text));
}

std::optional<FaultHit> FaultTable::take(Fault fault) {
  auto& [calls, progress] = armed_[index(fault)];
  if (calls == 0) return std::nullopt;
  --calls;
  return FaultHit{fault_error(fault), progress};
}

bool FaultTable::all_off() const {
  return injected_.empty() && std::all_of(armed_.begin(), armed_.end(), [](const auto& a) { return a.first == 0; });
}

}  // namespace ruk::store::memory
