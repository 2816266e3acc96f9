// One event payload: its kind and the message that carries it, owned.
// A value: copying copies the message. Not synchronised; one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ruk/core/events/payload_kind.hpp"
#include "ruk/core/events/payload_messages.hpp"

namespace google::protobuf {
class Message;
}

namespace ruk::events {

class Payload {
 public:
  // Build a payload of kind K from its message, for example
  // `Payload::of<PayloadKind::folder_created>(std::move(folder_created))`.
  template <PayloadKind K>
  static Payload of(PayloadMessage<K> message) {
    return Payload(K, std::make_unique<PayloadMessage<K>>(std::move(message)));
  }

  // A payload of `kind` whose message holds every field at its default.
  static Payload empty(PayloadKind kind);

  Payload(const Payload& other);
  Payload& operator=(const Payload& other);
  Payload(Payload&&) noexcept;
  Payload& operator=(Payload&&) noexcept;
  ~Payload();

  PayloadKind kind() const { return kind_; }
  const google::protobuf::Message& message() const { return *message_; }
  google::protobuf::Message& mutable_message() { return *message_; }

  // The message as its generated type when the payload is of kind K, else null.
  template <PayloadKind K>
  const PayloadMessage<K>* get() const {
    return kind_ == K ? static_cast<const PayloadMessage<K>*>(message_.get()) : nullptr;
  }
  template <PayloadKind K>
  PayloadMessage<K>* get_mut() {
    return kind_ == K ? static_cast<PayloadMessage<K>*>(message_.get()) : nullptr;
  }

  // Same kind and the same field values.
  friend bool operator==(const Payload& a, const Payload& b);

 private:
  Payload(PayloadKind kind, std::unique_ptr<google::protobuf::Message> message);

  PayloadKind kind_;
  std::unique_ptr<google::protobuf::Message> message_;  // null only once moved from
};

}  // namespace ruk::events
