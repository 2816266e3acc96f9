// The model loop of one turn: iterations of request assembly (compacting the transcript first when
// it has grown too large), one streamed model call, the model's message appended to the transcript
// and its tool calls run one after another, until the model stops, a limit or a stop request ends
// it, or an error does. Runs on the turn's task and holds no lock; the transcript and the reply
// lists are the caller's, lent for the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/json/array.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/model_catalogue.hpp"
#include "ruk/core/agent/model_client.hpp"
#include "ruk/core/agent/reply_stream.hpp"
#include "ruk/core/agent/request_assembly.hpp"
#include "ruk/core/agent/run_events.hpp"
#include "ruk/core/agent/tool_dispatch.hpp"

namespace ruk::agent {

// The check that the person who started a turn is still in the Microsoft Teams channel its
// conversation mirrors; none for every other conversation.
class MembershipGuard {
 public:
  virtual ~MembershipGuard() = default;
  // Allowed (none), or the refusal, which the guard also records.
  [[nodiscard]] virtual std::optional<TurnError> check() = 0;
  // The refusal an earlier check recorded, if any.
  [[nodiscard]] virtual std::optional<TurnError> recorded_refusal() = 0;
};

struct ModelLoopContext {
  std::string model;
  std::optional<std::vector<std::string>> allowed_models;
  std::optional<std::uint32_t> max_iterations;
  std::shared_ptr<ModelClient> client;
  boost::json::array& transcript;
  boost::json::array& reply_parts;
  boost::json::array& reply_thinking;
  const RunEvents& events;
  std::stop_token cancel;

  // The request's inputs: the custom agent, code runs and the sandbox, and the turn's features.
  std::optional<AgentSpec> agent;
  bool run_code = false;
  bool sandbox = false;
  std::optional<std::string> channel_block;
  bool people_context = false;  // the release gate is open: several people may take part
  bool teams = false;
  bool collections = false;  // the space's collections may be offered
  SpaceContext space;        // its skills are all the space's; the loop keeps the usable ones
  TurnTools& tools;

  // The organisation's AI settings, read when a summary model is chosen.
  std::function<Result<EffectiveAiSettings, std::string>()> load_ai_settings;
  // Sets up the membership guard of the turn (none: no guard), or why it could not be.
  std::function<Result<std::shared_ptr<MembershipGuard>, std::string>()> membership_guard;
};

// The prompt flags of the turn from its context.
[[nodiscard]] PromptFlags prompt_flags(const ModelLoopContext& context);
// The skills whose needed tools are all offered (ASCII case-insensitively); needs-less ones too.
[[nodiscard]] std::vector<WorkspaceSkill> skills_for_tools(const std::vector<WorkspaceSkill>& skills,
                                                           const std::vector<std::string>& offered);

[[nodiscard]] Result<void, TurnError> run_model_loop(ModelLoopContext& context);

}  // namespace ruk::agent
