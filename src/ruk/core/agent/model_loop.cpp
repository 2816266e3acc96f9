#include "ruk/core/agent/model_loop.hpp"

#include <algorithm>

#include <boost/json/object.hpp>

#include "ruk/core/agent/compaction.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> choose_summary_model(const ModelLoopContext& context) {
  const SummaryModel proposed = summary_model_for(context.model);
  const auto* id = std::get_if<std::string>(&proposed);
  if (!id) return std::nullopt;
  std::string taken = *id;
  if (context.allowed_models &&
      std::find(context.allowed_models->begin(), context.allowed_models->end(), taken) == context.allowed_models->end())
    taken = context.model;
  if (!context.load_ai_settings) return std::nullopt;
  auto settings = context.load_ai_settings();
  if (!settings || check_model_allowed(*settings, taken)) return std::nullopt;
  return taken;
}

bj::object error_block(const std::string& tool_use_id, const std::string& message) {
  return bj::object{{"type", "tool_result"}, {"tool_use_id", tool_use_id}, {"content", message}, {"is_error", true}};
}

}  // namespace

PromptFlags prompt_flags(const ModelLoopContext& context) {
  PromptFlags flags;
  flags.channel_block = context.channel_block;
  if (context.tools.web) {
    flags.web_search = context.tools.web->web_search;
    flags.web_fetch = context.tools.web->web_fetch;
  }
  flags.multi_person = context.people_context;
  flags.teams = context.teams;
  flags.asks = context.tools.asks != nullptr;
  flags.help = context.tools.help.has_value();
  flags.collections = context.collections;
  return flags;
}

std::vector<WorkspaceSkill> skills_for_tools(const std::vector<WorkspaceSkill>& skills,
                                             const std::vector<std::string>& offered) {
  std::vector<WorkspaceSkill> usable;
  for (const auto& skill : skills) {
    const bool covered = std::all_of(skill.needs.begin(), skill.needs.end(), [&](const std::string& need) {
      return std::any_of(offered.begin(), offered.end(), [&](const std::string& name) { return iequals_ascii(need, name); });
    });
    if (covered) usable.push_back(skill);
  }
  return usable;
}

Result<void, TurnError> run_model_loop(ModelLoopContext& context) {
  RequestInputs inputs{context.model, context.agent, context.run_code, context.sandbox, prompt_flags(context)};

  // The tool names the turn offers, for the skills it can use.
  std::vector<std::string> offered;
  {
    const ModelRequest probe = build_model_request(inputs, bj::array{});
    if (const auto* tools = probe.body.if_contains("tools"); tools && tools->is_array()) {
      for (const auto& tool : tools->get_array()) {
        const auto* o = tool.if_object();
        const auto* name = o ? o->if_contains("name") : nullptr;
        if (name && name->is_string()) offered.emplace_back(name->get_string());
      }
    }
    for (const auto& entry : context.space.app_tools.offered) offered.push_back(app_tool_name(entry));
    offered.emplace_back("read_skill");
  }
  SpaceContext space = context.space;
  space.skills = skills_for_tools(context.space.skills, offered);

  std::optional<std::string> summary_model = choose_summary_model(context);

  std::shared_ptr<MembershipGuard> guard;
  if (context.membership_guard) {
    auto set_up = context.membership_guard();
    if (!set_up) return fail(TurnError{set_up.error(), "internal"});
    guard = std::move(*set_up);
  }
  const auto refused = [&]() -> std::optional<TurnError> { return guard ? guard->check() : std::nullopt; };

  std::uint32_t iterations = 0;
  bool force_compaction = false;
  while (true) {
    if (context.max_iterations && iterations == *context.max_iterations)
      return fail(TurnError{"The assistant took too many steps and was stopped.", "iteration_limit"});
    ++iterations;
    if (context.cancel.stop_requested()) return fail(cancelled_error());
    if (auto refusal = refused()) return fail(*refusal);

    ModelRequest request = assemble_model_request(inputs, space, context.transcript);
    bool compacted_this_iteration = false;
    if (summary_model && (force_compaction || estimate_tokens(request.body) > kCompactionThreshold)) {
      force_compaction = false;
      auto compacted = compact_transcript(*context.client, *summary_model, context.transcript, context.cancel);
      if (compacted) {
        request = assemble_model_request(inputs, space, context.transcript);
        compacted_this_iteration = true;
      } else if (compacted.error().stopped) {
        return fail(cancelled_error());
      } else {
        summary_model.reset();
      }
    }
    if (auto refusal = refused()) return fail(*refusal);

    const std::size_t parts_before = context.reply_parts.size();
    const std::size_t thinking_before = context.reply_thinking.size();
    IterationOutcome outcome = [&]() -> IterationOutcome {
      request.endpoint = model_endpoint_for(context.model);
      auto stream = context.client->stream_messages(request, context.cancel);
      if (context.cancel.stop_requested()) return fail(cancelled_error());
      if (!stream) return fail(turn_error_from_provider_error(stream.error()));
      return read_reply_stream(**stream, context.cancel, context.reply_parts, context.reply_thinking, context.events);
    }();

    if (!outcome) {
      if (outcome.error().code == "conversation_too_long" && summary_model && !compacted_this_iteration &&
          context.reply_parts.size() == parts_before && context.reply_thinking.size() == thinking_before) {
        force_compaction = true;
        continue;
      }
      return fail(std::move(outcome).error());
    }

    IterationSuccess& message = *outcome;
    const std::string stop_reason = message.stop_reason.value_or("");
    const bool has_calls = !message.tool_calls.empty();
    const bool has_content = !message.content.empty();
    bj::object assistant{{"role", "assistant"}, {"content", std::move(message.content)}};

    if (message.stop_reason && stop_reason == "max_tokens" && has_calls)
      return fail(TurnError{"The response was cut off before a tool call finished.", "max_tokens"});
    if (message.stop_reason && stop_reason == "refusal")
      return fail(TurnError{"The assistant declined to continue with this request.", "refused"});
    if (message.stop_reason && stop_reason == "pause_turn") {
      context.transcript.push_back(std::move(assistant));
      continue;
    }
    if (!(message.stop_reason && stop_reason == "tool_use" && has_calls)) {
      if (has_content) context.transcript.push_back(std::move(assistant));
      return {};
    }

    context.transcript.push_back(std::move(assistant));
    bj::array results;
    bool ends_turn = false;
    for (const ToolUse& call : message.tool_calls) {
      if (context.cancel.stop_requested()) {
        results.push_back(error_block(call.id, cancelled_error().message));
        continue;
      }
      if (auto refusal = refused()) {
        results.push_back(error_block(call.id, refusal->message));
        continue;
      }
      if (context.cancel.stop_requested()) {
        results.push_back(error_block(call.id, cancelled_error().message));
        continue;
      }
      ToolContext tool_context{context.events, context.reply_parts, context.tools, space.skills, context.cancel};
      ToolDispatchResult dispatched = dispatch_tool_call(tool_context, call);
      results.push_back(std::move(dispatched.tool_result));
      ends_turn = ends_turn || dispatched.ends_turn;
    }
    context.transcript.push_back(bj::object{{"role", "user"}, {"content", std::move(results)}});
    if (guard) {
      if (auto refusal = guard->recorded_refusal()) return fail(*refusal);
    }
    if (context.cancel.stop_requested()) return fail(cancelled_error());
    if (ends_turn) return {};
  }
}

}  // namespace ruk::agent
