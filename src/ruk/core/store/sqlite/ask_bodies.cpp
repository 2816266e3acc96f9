// Bodies of asks and agent mutes.
#include "ruk/core/store/sqlite/ask_bodies.hpp"

#include <array>

#include "ruk/core/store/codec/json_fields.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;

namespace {

json::string_view sv(const std::string& s) { return {s.data(), s.size()}; }

constexpr std::array<std::string_view, 9> kAskKeys{"organisation_id", "workspace_id", "id",
                                                   "status",          "agent_id",     "acting_for",
                                                   "user_id",         "created_at",   "workflow"};
constexpr std::array<std::string_view, 1> kWorkflowKeys{"answerers"};

template <std::size_t N>
bool is_known(std::string_view key, const std::array<std::string_view, N>& known) {
  for (auto k : known)
    if (k == key) return true;
  return false;
}

// Copies the members of `details` into `out`, except keys the record holds itself: those are
// the record's to say, never the free-form part's.
template <std::size_t N>
StoreResult<void> merge_details(const std::string& details, std::string_view field, json::object& out,
                                const std::array<std::string_view, N>& known) {
  if (details.empty()) return {};
  auto value = RUK_TRY(codec::embedded_json(details, field));
  if (!value.is_object())
    return fail(StoreError::backend("cannot write field `" + std::string(field) + "`: not a JSON object"));
  for (auto& member : value.get_object()) {
    const std::string_view key(member.key().data(), member.key().size());
    if (!is_known(key, known)) out[member.key()] = member.value();
  }
  return {};
}

// The members the record does not hold itself, as compact JSON text; none is empty text.
template <std::size_t N>
std::string rest_of(const json::object& object, const std::array<std::string_view, N>& known) {
  json::object rest;
  for (const auto& member : object) {
    const std::string_view key(member.key().data(), member.key().size());
    if (!is_known(key, known)) rest[member.key()] = member.value();
  }
  return rest.empty() ? std::string() : codec::write_object(rest);
}

}  // namespace

StoreResult<std::string> write_body(const AskRecord& a) {
  json::object o;
  o["organisation_id"] = sv(a.organisation_id);
  o["workspace_id"] = sv(a.workspace_id);
  o["id"] = sv(a.id);
  o["status"] = codec::enum_value(a.status);
  o["agent_id"] = sv(a.agent_id);
  json::object actor;
  actor["type"] = codec::enum_value(a.acting_for.type);
  actor["id"] = sv(a.acting_for.id);
  o["acting_for"] = std::move(actor);
  o["user_id"] = codec::opt_value(a.user_id);
  RUK_CHECK(merge_details(a.details, "details", o, kAskKeys));
  o["created_at"] = codec::time_value(a.created_at);
  if (a.workflow) {
    json::object w;
    w["answerers"] = codec::strings_value(a.workflow->answerers);
    RUK_CHECK(merge_details(a.workflow->details, "workflow", w, kWorkflowKeys));
    o["workflow"] = std::move(w);
  }
  return codec::write_object(o);
}

template <>
StoreResult<AskRecord> read_body<AskRecord>(std::string_view text) {
  auto value = RUK_TRY(codec::parse_body(text));
  const json::object& object = value.get_object();
  FieldReader r(object);
  AskRecord a;
  a.organisation_id = r.str("organisation_id");
  a.workspace_id = r.str("workspace_id");
  a.id = r.str("id");
  a.status = r.enumeration("status", AskStatus::kOpen);
  a.agent_id = r.str("agent_id");
  if (const json::object* actor = r.object_at("acting_for", true)) {
    FieldReader in(*actor);
    a.acting_for = ActorRef{in.enumeration("type", ActorType::kUser), in.str("id")};
    if (auto done = in.finish(); !done) r.absorb(done.error());
  }
  a.user_id = r.opt_str("user_id");
  a.created_at = r.instant("created_at");
  if (const json::object* flow = r.object_at("workflow", false)) {
    FieldReader in(*flow);
    WorkflowAsk w;
    if (in.has("answerers")) w.answerers = in.strings("answerers");
    if (auto done = in.finish(); !done) r.absorb(done.error());
    w.details = rest_of(*flow, kWorkflowKeys);
    a.workflow = std::move(w);
  }
  RUK_CHECK(r.finish());
  a.details = rest_of(object, kAskKeys);
  return a;
}

std::string write_body(const AgentMuteRecord& m) {
  json::object o;
  o["organisation_id"] = sv(m.organisation_id);
  o["user_id"] = sv(m.user_id);
  o["workspace_id"] = sv(m.workspace_id);
  o["agent_id"] = sv(m.agent_id);
  o["muted_at"] = codec::time_value(m.muted_at);
  return codec::write_object(o);
}

template <>
StoreResult<AgentMuteRecord> read_body<AgentMuteRecord>(std::string_view text) {
  return codec::read_object<AgentMuteRecord>(text, [](FieldReader& r) {
    AgentMuteRecord m;
    m.organisation_id = r.str("organisation_id");
    m.user_id = r.str("user_id");
    m.workspace_id = r.str("workspace_id");
    m.agent_id = r.str("agent_id");
    m.muted_at = r.instant("muted_at");
    return m;
  });
}

}  // namespace ruk::store
