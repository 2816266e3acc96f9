#include "ruk/core/events/payload_kind.hpp"

#include <algorithm>
#include <array>

namespace ruk::events {
namespace {

struct KindInfo {
  PayloadKind kind;
  std::string_view event_type;
  std::string_view message;
};

constexpr auto kKinds = std::to_array<KindInfo>({
#define RUK_PAYLOAD_KIND(tag, name, event_type, Message) {PayloadKind::name, event_type, #Message},
#include "ruk/core/events/payload_kinds.inc"
#undef RUK_PAYLOAD_KIND
});

constexpr auto kKindList = [] {
  std::array<PayloadKind, kKinds.size()> list{};
  for (std::size_t i = 0; i < kKinds.size(); ++i) list[i] = kKinds[i].kind;
  return list;
}();

static_assert(std::ranges::is_sorted(kKinds, {}, &KindInfo::kind), "kinds must be listed in field-number order");

const KindInfo* find(std::uint32_t tag) {
  auto it = std::ranges::lower_bound(kKinds, tag, {}, [](const KindInfo& k) { return payload_tag(k.kind); });
  if (it == kKinds.end() || payload_tag(it->kind) != tag) return nullptr;
  return &*it;
}

}  // namespace

std::optional<PayloadKind> payload_kind_from_tag(std::uint32_t tag) {
  if (const KindInfo* info = find(tag)) return info->kind;
  return std::nullopt;
}

std::string_view event_type_name(PayloadKind kind) {
  const KindInfo* info = find(payload_tag(kind));
  return info ? info->event_type : std::string_view{};
}

std::string_view payload_message_name(PayloadKind kind) {
  const KindInfo* info = find(payload_tag(kind));
  return info ? info->message : std::string_view{};
}

std::span<const PayloadKind> all_payload_kinds() { return kKindList; }

}  // namespace ruk::events
