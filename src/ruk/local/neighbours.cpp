#include "ruk/local/neighbours.hpp"

#include "ruk/local/text_extraction.hpp"

namespace ruk::local {

namespace {

class NoBackfill final : public ParticipantBackfill {
 public:
  Result<Outcome, std::string> run_pass(std::chrono::seconds) override { return Outcome::kNothingToDo; }
};

}  // namespace

Neighbours neighbours_not_yet_built() {
  return {std::make_shared<NoBackfill>(), nullptr, std::make_shared<DocumentTextExtractor>(), nullptr};
}

}  // namespace ruk::local
