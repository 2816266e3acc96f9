#include "ruk/local/local_event_handler.hpp"

#include <algorithm>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "ruk/base/log.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/live_forwarder.hpp"
#include "ruk/core/events/payload_kind.hpp"
#include "ruk/core/files/scan_results.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::local {

namespace {

// The event types the conversation streams follow.
constexpr std::string_view kStreamTypes[] = {
    "conversation.updated",           "conversation.deleted",
    "conversation.branched",          "conversation.queued_message_added",
    "conversation.queued_message_updated", "conversation.queued_message_removed",
    "conversation.queued_message_started", "conversation.queue_reordered",
    "conversation.queue_paused",      "conversation.queue_resumed",
    "conversation.participant_added", "conversation.participant_left",
    "conversation.participant_removed", "conversation.participant_revoked",
    "conversation.visibility_changed", "conversation.message_posted",
    "conversation.message_edited",    "conversation.message_deleted",
    "conversation.reaction_changed",  "conversation.assigned",
    "conversation.status_changed",    "conversation.run_stopped",
};

// The version a new file or a new version of a file asks to be marked; none for other events
// and for restores, whose content was judged before.
std::optional<std::pair<std::string, std::int32_t>> version_to_mark(const events::EventEnvelope& envelope) {
  if (!envelope.payload) return std::nullopt;
  if (const auto* created = envelope.payload->get<events::PayloadKind::file_created>())
    return std::pair(created->file_id(), 1);
  if (const auto* version = envelope.payload->get<events::PayloadKind::file_version_created>()) {
    if (version->source() == "restore") return std::nullopt;
    return std::pair(version->file_id(), version->version());
  }
  return std::nullopt;
}

relay::HandlerError marking_error(const files::FileError& error) {
  std::string message = "marking an upload clean: " + error.text();
  const bool passing = (error.store && error.store->is_transient()) || error.status == 503;
  return passing ? relay::HandlerError::transient(std::move(message)) : relay::HandlerError::permanent(std::move(message));
}

}  // namespace

Result<void, relay::HandlerError> LocalEventHandler::handle_scan_result(const store::OutboxEvent& row) {
  auto envelope = events::decode_event_envelope(row.payload);
  if (!envelope) {
    // Retrying can never decode it, and refusing it would hold its shard: log it and go on.
    spdlog::warn("event {} does not decode and is skipped: {}", row.id, envelope.error().text());
    return {};
  }

  if (auto version = version_to_mark(*envelope)) {
    auto marked = files::apply_scan_result(*files_, envelope->organisation_id, envelope->workspace_id, version->first,
                                           version->second,
                                           files::ScanOutcome{files::ScanClean{}, std::string(files::kLocalScanEngine)});
    if (!marked) return fail(marking_error(marked.error()));
  }

  if (search_) {
    if (auto updated = files::update_search_index(*search_, row.payload); !updated) {
      spdlog::warn("search index upkeep failed for event {}: {}; the index is rebuilt at the next start", row.id,
                   updated.error());
      if (auto written = relay::write_index_checkpoint(search_->registry->root(), 0); !written)
        return fail(relay::HandlerError::transient("writing the index checkpoint: " + written.error()));
    }
  }

  if (live_) events::forward_live_hints(*envelope, *live_);
  return {};
}

Result<void, relay::HandlerError> ConversationStreamConsumer::handle_scan_result(const store::OutboxEvent& row) {
  RUK_CHECK(inner_->handle_scan_result(row));
  auto envelope = events::decode_event_envelope(row.payload);
  if (!envelope || !envelope->payload) return {};
  const auto type = events::event_type_name(envelope->payload->kind());
  if (std::find(std::begin(kStreamTypes), std::end(kStreamTypes), type) == std::end(kStreamTypes)) return {};
  const auto& message = envelope->payload->message();
  const auto* field = message.GetDescriptor()->FindFieldByName("conversation_id");
  std::string conversation_id = field != nullptr && field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING
                                    ? message.GetReflection()->GetString(message, field)
                                    : envelope->conversation_id;
  if (conversation_id.empty()) conversation_id = envelope->conversation_id;
  if (auto published = streams_->publish(conversation_id, *envelope); !published)
    spdlog::debug("conversation stream publication failed: {}", published.error());
  return {};
}

}  // namespace ruk::local
