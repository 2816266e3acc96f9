#include "ruk/core/jobs/agent_turn_payload.hpp"

#include <array>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ruk/core/jobs/payload_reader.hpp"

namespace ruk::jobs {
namespace {

constexpr std::array<std::string_view, 12> kFields = {
    "organisation_id", "user_id",  "conversation_id",     "model",    "context",     "principal_type",
    "api_key_id",      "trigger",  "shared_sources_only", "agent_id", "in_reply_to", "resume_ask_id"};
constexpr PayloadShape kShape{"AgentTurnPayload", kFields, 4};

constexpr std::array<std::string_view, 2> kContextFields = {"organisation_id", "user_id"};
constexpr PayloadShape kContextShape{"MessageContext", kContextFields, 0, /*refuse_unknown_keys=*/true};

constexpr std::array<std::string_view, 4> kTriggerFields = {"trigger_id", "fired_at", "run_id", "step_id"};
constexpr PayloadShape kTriggerShape{"TriggerRef", kTriggerFields, 4};

constexpr std::array<std::string_view, 2> kPrincipalTypes = {"user", "service_identity"};

std::string in_field(std::string_view field, const std::string& error) {
  return fmt::format("{} for field `{}`", error, field);
}

Result<MessageContext, std::string> decode_context(const boost::json::value& value) {
  auto opened = PayloadFields::open(value, kContextShape);
  if (!opened) return fail(in_field("context", opened.error()));
  return MessageContext{RUK_TRY(opened->optional_text(0)), RUK_TRY(opened->optional_text(1))};
}

Result<TriggerRef, std::string> decode_trigger(const boost::json::value& value) {
  auto opened = PayloadFields::open(value, kTriggerShape);
  if (!opened) return fail(in_field("trigger", opened.error()));
  const PayloadFields& f = *opened;
  return TriggerRef{RUK_TRY(f.text(0)), RUK_TRY(f.date_time(1)), RUK_TRY(f.text(2)), RUK_TRY(f.text(3))};
}

boost::json::value optional_text_json(const std::optional<std::string>& text) {
  if (text) return boost::json::value(*text);
  return nullptr;
}

}  // namespace

Result<AgentTurnPayload, std::string> decode_agent_turn(const boost::json::value& payload) {
  const PayloadFields f = RUK_TRY(PayloadFields::open(payload, kShape));
  AgentTurnPayload out;
  out.organisation_id = RUK_TRY(f.text(0));
  out.user_id = RUK_TRY(f.text(1));
  out.conversation_id = RUK_TRY(f.text(2));
  out.model = RUK_TRY(f.text(3));
  if (const boost::json::value* context = f.get(4)) out.context = RUK_TRY(decode_context(*context));
  if (f.get(5) != nullptr) out.principal_type = static_cast<PrincipalType>(RUK_TRY(f.variant(5, kPrincipalTypes)));
  out.api_key_id = RUK_TRY(f.optional_text(6));
  if (const boost::json::value* trigger = f.get(7); trigger != nullptr && !trigger->is_null()) {
    out.trigger = RUK_TRY(decode_trigger(*trigger));
  }
  out.shared_sources_only = RUK_TRY(f.flag(8, false));
  out.agent_id = RUK_TRY(f.optional_text(9));
  out.in_reply_to = RUK_TRY(f.optional_text(10));
  out.resume_ask_id = RUK_TRY(f.optional_text(11));
  return out;
}

boost::json::value to_json(const AgentTurnPayload& p) {
  boost::json::object context;
  if (p.context.organisation_id) context["organisation_id"] = *p.context.organisation_id;
  if (p.context.user_id) context["user_id"] = *p.context.user_id;
  boost::json::value trigger = nullptr;
  if (p.trigger) {
    trigger = boost::json::object{{"trigger_id", p.trigger->trigger_id},
                                  {"fired_at", format_rfc3339(p.trigger->fired_at)},
                                  {"run_id", p.trigger->run_id},
                                  {"step_id", p.trigger->step_id}};
  }
  boost::json::object out;
  out["organisation_id"] = p.organisation_id;
  out["user_id"] = p.user_id;
  out["conversation_id"] = p.conversation_id;
  out["model"] = p.model;
  out["context"] = std::move(context);
  out["principal_type"] = kPrincipalTypes[static_cast<std::size_t>(p.principal_type)];
  out["api_key_id"] = optional_text_json(p.api_key_id);
  out["trigger"] = std::move(trigger);
  out["shared_sources_only"] = p.shared_sources_only;
  out["agent_id"] = optional_text_json(p.agent_id);
  out["in_reply_to"] = optional_text_json(p.in_reply_to);
  out["resume_ask_id"] = optional_text_json(p.resume_ask_id);
  return out;
}

}  // namespace ruk::jobs
