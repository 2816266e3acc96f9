#include "ruk/core/events/payload.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

#include <cassert>

#include "ruk/core/events/payload_codec.hpp"

namespace ruk::events {

Payload::Payload(PayloadKind kind, std::unique_ptr<google::protobuf::Message> message)
    : kind_(kind), message_(std::move(message)) {
  assert(message_ != nullptr);
  assert(message_->GetDescriptor()->name() == payload_message_name(kind));
}

Payload Payload::empty(PayloadKind kind) {
  return Payload(kind, std::unique_ptr<google::protobuf::Message>(payload_codec::prototype(kind).New()));
}

Payload::Payload(const Payload& other) : kind_(other.kind_), message_(other.message_->New()) {
  message_->CopyFrom(*other.message_);
}

Payload& Payload::operator=(const Payload& other) {
  if (this != &other) *this = Payload(other);
  return *this;
}

Payload::Payload(Payload&&) noexcept = default;
Payload& Payload::operator=(Payload&&) noexcept = default;
Payload::~Payload() = default;

bool operator==(const Payload& a, const Payload& b) {
  return a.kind_ == b.kind_ && google::protobuf::util::MessageDifferencer::Equals(*a.message_, *b.message_);
}

}  // namespace ruk::events
