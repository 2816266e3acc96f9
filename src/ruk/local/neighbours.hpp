// The services of other areas that the Local organisation's start and background work call, as
// small interfaces. Until an area plugs in its implementation, the stand-ins here answer as for an
// organisation without that data, and a job whose service is missing fails for good.
// Implementations are shared by the start and the background threads: safe from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/relay/event_relay.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::local {

// One pass of the backfill of conversation participants, resumed from its saved cursor.
class ParticipantBackfill {
 public:
  enum class Outcome : std::uint8_t { kNothingToDo, kSweepFinished, kBudgetSpent };
  virtual ~ParticipantBackfill() = default;
  [[nodiscard]] virtual Result<Outcome, std::string> run_pass(std::chrono::seconds budget) = 0;
};

// The work on spaces marked deleted: announcing the deletion, stopping what still acts in the
// space, and purging its content once it is due.
class SpaceDeletion {
 public:
  virtual ~SpaceDeletion() = default;
  [[nodiscard]] virtual std::vector<store::OutboxEvent> deletion_events(const store::WorkspaceRecord& space) = 0;
  [[nodiscard]] virtual Result<void, std::string> run_workspace_deletion(const store::WorkspaceRecord& space) = 0;
  [[nodiscard]] virtual Result<void, std::string> purge_workspace(const store::WorkspaceRecord& space) = 0;
  // Hands the events just stored to the frontend-grant service, when one is configured.
  virtual void notify_frontend_grants(const std::vector<store::OutboxEvent>& events) = 0;
};

// The plain text of a document, or none when its type is not supported or nothing was found.
class TextExtractor {
 public:
  virtual ~TextExtractor() = default;
  [[nodiscard]] virtual std::optional<std::string> extract_text(const std::string& content_type,
                                                                const std::string& bytes) = 0;
};

struct Neighbours {
  std::shared_ptr<ParticipantBackfill> backfill;
  // None: the domain of spaces carries the deletion work out (the stand-in tests replace it).
  std::shared_ptr<SpaceDeletion> space_deletion;
  std::shared_ptr<TextExtractor> text_extractor;
  // Receives every relayed event; none: the Local organisation's own event handler (file scans,
  // search upkeep, live hints).
  std::shared_ptr<relay::FileScanHandler> events;
};

// Stand-ins: nothing to backfill, the domain's deletion work, no supported document type; relayed
// events go to the organisation's own event handler.
[[nodiscard]] Neighbours neighbours_not_yet_built();

}  // namespace ruk::local
