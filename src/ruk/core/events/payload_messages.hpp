// Which generated message type carries each payload kind, known at compile
// time so that a payload can only be built with the right message.
// Declarations only: include the area's generated header (for example
// "ruk/events/v1/spaces.pb.h") to build a message.
#pragma once

#include "ruk/core/events/payload_kind.hpp"

namespace ruk::events::v1 {
#define RUK_PAYLOAD_KIND(tag, name, event_type, Message) class Message;
#include "ruk/core/events/payload_kinds.inc"
#undef RUK_PAYLOAD_KIND
}  // namespace ruk::events::v1

namespace ruk::events {

template <PayloadKind K>
struct PayloadMessageOf;

#define RUK_PAYLOAD_KIND(tag, name, event_type, Message) \
  template <>                                             \
  struct PayloadMessageOf<PayloadKind::name> {            \
    using type = v1::Message;                             \
  };
#include "ruk/core/events/payload_kinds.inc"
#undef RUK_PAYLOAD_KIND

template <PayloadKind K>
using PayloadMessage = typename PayloadMessageOf<K>::type;

}  // namespace ruk::events
