// The one place that names every generated payload type, so that each one is
// linked in and its default instance can serve as the prototype of its kind.
#include <google/protobuf/message.h>

#include <cassert>

#include "ruk/core/events/payload_codec.hpp"
#include "ruk/events/v1/access.pb.h"
#include "ruk/events/v1/apps.pb.h"
#include "ruk/events/v1/conversations.pb.h"
#include "ruk/events/v1/flows.pb.h"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::events::payload_codec {

const google::protobuf::Message& prototype(PayloadKind kind) {
  switch (kind) {
#define RUK_PAYLOAD_KIND(tag, name, event_type, Message) \
  case PayloadKind::name:                                  \
    return v1::Message::default_instance();
#include "ruk/core/events/payload_kinds.inc"
#undef RUK_PAYLOAD_KIND
  }
  // A kind outside the enumeration is a programming error; answer an empty message of the first kind.
  assert(false && "unknown payload kind");
  return v1::OrganisationCreated::default_instance();
}

}  // namespace ruk::events::payload_codec
