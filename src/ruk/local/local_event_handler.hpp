// The consumer of every relayed event of the Local organisation: it stands in for the malware
// scanner (a new version is marked scanned and clean), keeps the search index in step with the
// event, and hands the event to the live forwarder; and the consumer around it that feeds the
// conversation streams. Built once at start; one relay thread calls it, one event at a time.
#pragma once

#include <memory>
#include <optional>

#include "ruk/core/events/live_event_bus.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/search_upkeep.hpp"
#include "ruk/core/relay/event_relay.hpp"

namespace ruk::local {

class LocalEventHandler final : public relay::FileScanHandler {
 public:
  // Without a search upkeep (no index registry) the index step is skipped.
  LocalEventHandler(std::shared_ptr<const files::FileService> files, std::shared_ptr<events::LiveEventBus> live,
                    std::optional<files::SearchUpkeep> search)
      : files_(std::move(files)), live_(std::move(live)), search_(std::move(search)) {}

  // An event that does not decode is logged and counts as handled; one whose marking fails for
  // good is refused as permanent (the relay sets it aside after a few passes); a busy store or
  // blob store is transient.
  Result<void, relay::HandlerError> handle_scan_result(const store::OutboxEvent& row) override;

 private:
  std::shared_ptr<const files::FileService> files_;
  std::shared_ptr<events::LiveEventBus> live_;
  std::optional<files::SearchUpkeep> search_;
};

// Where the conversation streams take events of their conversations.
class ConversationStreams {
 public:
  virtual ~ConversationStreams() = default;
  virtual Result<void, std::string> publish(const std::string& conversation_id, const events::EventEnvelope& event) = 0;
};

// Hands conversation events to their streams once the inner consumer took them; an event that
// does not decode, a type the streams do not follow and a failed publication are no failure.
class ConversationStreamConsumer final : public relay::FileScanHandler {
 public:
  ConversationStreamConsumer(std::shared_ptr<relay::FileScanHandler> inner, std::shared_ptr<ConversationStreams> streams)
      : inner_(std::move(inner)), streams_(std::move(streams)) {}
  Result<void, relay::HandlerError> handle_scan_result(const store::OutboxEvent& row) override;

 private:
  std::shared_ptr<relay::FileScanHandler> inner_;
  std::shared_ptr<ConversationStreams> streams_;
};

}  // namespace ruk::local
