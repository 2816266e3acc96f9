#include "ruk/local/neighbours.hpp"

namespace ruk::local {

namespace {

class NoBackfill final : public ParticipantBackfill {
 public:
  Result<Outcome, std::string> run_pass(std::chrono::seconds) override { return Outcome::kNothingToDo; }
};

class NoTextExtractor final : public TextExtractor {
 public:
  std::optional<std::string> extract_text(const std::string&, const std::string&) override { return std::nullopt; }
};

}  // namespace

Neighbours neighbours_not_yet_built() {
  return {std::make_shared<NoBackfill>(), nullptr, std::make_shared<NoTextExtractor>(), nullptr};
}

}  // namespace ruk::local
