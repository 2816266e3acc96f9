#include "ruk/local/neighbours.hpp"

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::local {

namespace {

class NoBackfill final : public ParticipantBackfill {
 public:
  Result<Outcome, std::string> run_pass(std::chrono::seconds) override { return Outcome::kNothingToDo; }
};

class NoSpaceDeletion final : public SpaceDeletion {
 public:
  std::vector<store::OutboxEvent> deletion_events(const store::WorkspaceRecord& space) override {
    std::vector<store::OutboxEvent> out;
    if (!space.deletion) return out;
    if (space.deletion->active_before) {
      out.push_back(events::build_event_envelope(
          std::nullopt, space.organisation_id, space.id,
          events::Payload::of<events::PayloadKind::workspace_archived>(events::v1::WorkspaceArchived())));
    }
    events::v1::WorkspaceDeleted deleted;
    deleted.mutable_purge_after()->set_seconds(space.deletion->purge_after.unix_seconds());
    deleted.mutable_purge_after()->set_nanos(space.deletion->purge_after.subsec_nanos());
    out.push_back(events::build_event_envelope(
        std::nullopt, space.organisation_id, space.id,
        events::Payload::of<events::PayloadKind::workspace_deleted>(std::move(deleted))));
    return out;
  }
  Result<void, std::string> run_workspace_deletion(const store::WorkspaceRecord&) override { return {}; }
  Result<void, std::string> purge_workspace(const store::WorkspaceRecord&) override {
    return fail(std::string("purging deleted spaces is not available in this build"));
  }
  void notify_frontend_grants(const std::vector<store::OutboxEvent>&) override {}
};

class NoTextExtractor final : public TextExtractor {
 public:
  std::optional<std::string> extract_text(const std::string&, const std::string&) override { return std::nullopt; }
};

}  // namespace

Neighbours neighbours_not_yet_built() {
  return {std::make_shared<NoBackfill>(), std::make_shared<NoSpaceDeletion>(), std::make_shared<NoTextExtractor>(),
          nullptr};
}

}  // namespace ruk::local
