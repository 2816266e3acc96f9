// The stored forms of asks, their flow, activation and continuation payloads, and agent mutes:
// what a body short of its optional keys is written back as, what each refusal says, and whom an
// ask is addressed to.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "ruk/base/json.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/agent_mute_record.hpp"
#include "ruk/core/store/records/ask_records.hpp"

namespace ruk::store {
namespace {

// An ask with every required key and no optional one; each case closes it with a member of its own.
const std::string kAsk =
    R"({"organisation_id":"o","workspace_id":"w","id":"k","kind":"question","status":"open","agent_id":"a",)"
    R"("acting_for":{"type":"user","id":"u"},"source_conversation_id":"s","run_id":"r","chain_id":"c",)"
    R"("text":"Ship it?","expires_at":"2024-05-01T12:00:00Z","created_at":"2024-05-01T12:00:00Z")";
const std::string kFlow = R"("workflow_id":"f","run_id":"r","step_id":"s","attempt":1)";
const std::string kTarget = R"("target":"flow","target_id":"f","version":"v")";

std::string with(const std::string& member) { return kAsk + "," + member + "}"; }

// The value the ask is written back with under `key`, as compact JSON; "absent" when left out.
std::string written_back(const std::string& body, const std::string& key) {
  auto ask = read_body<AskRecord>(body);
  if (!ask) return "refused: " + ask.error().text();
  auto text = write_body(*ask);
  if (!text) return "unwritable: " + text.error().text();
  const auto object = boost::json::parse(*text).as_object();
  const auto* value = object.if_contains(key);
  return value ? ruk::json::write(*value) : "absent";
}

// Bodies short of their optional keys read with the defaults and are written back whole.
TEST(AskBodies, WrittenBackWithTheirDefaults) {
  struct Case {
    std::string body;
    std::string key;
    std::string written;
  };
  const Case cases[] = {
      {kAsk + "}", "options", "[]"},
      {kAsk + "}", "new_conversation", "false"},
      {kAsk + "}", "continuation", "null"},
      {kAsk + "}", "workflow", "absent"},
      {kAsk + "}", "activation", "absent"},
      {with(R"("decision":null)"), "decision", "null"},
      {with(R"("later_version":{"x":1})"), "later_version", "absent"},
      {with(R"("workflow":{)" + kFlow + "}"), "workflow",
       R"({"workflow_id":"f","run_id":"r","step_id":"s","attempt":1,"answerers":[],"details":null,"files":[],)"
       R"("review":null,"review_schema":null,"value":null,"edited":false,"test":false})"},
      {with(R"("workflow":{)" + kFlow + R"(,"attempt":-1})"), "workflow", "refused: duplicate field `attempt`"},
      {with(R"("workflow":{"attempt":-1,"workflow_id":"f","run_id":"r","step_id":"s","review":""})"), "workflow",
       R"({"workflow_id":"f","run_id":"r","step_id":"s","attempt":-1,"answerers":[],"details":null,"files":[],)"
       R"("review":"","review_schema":null,"value":null,"edited":false,"test":false})"},
      {with(R"("workflow":{)" + kFlow + R"(,"files":["a", {"b" : 1.50}],"items":{"values":[1]}})"), "workflow",
       R"({"workflow_id":"f","run_id":"r","step_id":"s","attempt":1,"answerers":[],"details":null,)"
       R"("files":["a",{"b":1.5}],"review":null,"review_schema":null,"value":null,"edited":false,"test":false,)"
       R"("items":{"values":[1],"label":null,"edit":[],"schema":null,"decisions":[]}})"},
      {with(R"("workflow":{)" + kFlow +
            R"(,"items":{"values":[1],"decisions":[{"verdict":{"rejected":null}}],"options":[{"label":"Go"}]},)"
            R"("options":[{"label":"Go","column":null}],"reminded_at":null})"),
       "workflow",
       R"({"workflow_id":"f","run_id":"r","step_id":"s","attempt":1,"answerers":[],"details":null,"files":[],)"
       R"("review":null,"review_schema":null,"value":null,"edited":false,"test":false,)"
       R"("items":{"values":[1],"label":null,"edit":[],"schema":null,"decisions":[{"verdict":"rejected","value":null}],)"
       R"("options":[{"label":"Go"}]},"options":[{"label":"Go"}]})"},
      {with(R"("activation":{)" + kTarget + "}"), "activation",
       R"({"target":"flow","target_id":"f","version":"v","needs_admin":[],"reach":[],)"
       R"("changes":{"added":0,"removed":0,"modified":0},"superseded":false})"},
      {with(R"("activation":{"target":{"flow":null},"target_id":"f","version":"v","previous_version":null,)"
            R"("reach":[{"kind":"egress","value":"h","extra":1}],"changes":[4294967295,0,1],)"
            R"("name":{"en":"N","de":"N","fr":"N","es":"N","it":"N"}})"),
       "activation",
       R"({"target":"flow","target_id":"f","version":"v","name":{"en":"N","de":"N","fr":"N","es":"N","it":"N"},)"
       R"("needs_admin":[],"reach":[{"kind":"egress","value":"h"}],)"
       R"("changes":{"added":4294967295,"removed":0,"modified":1},"superseded":false})"},
      {with(R"("continuation":{"conversation_id":"c","model":"m"})"), "continuation",
       R"({"conversation_id":"c","turn_agent":null,"model":"m","principal_type":"user","api_key_id":null,)"
       R"("fail_on_expiry":false})"},
      {with(R"("continuation":{"conversation_id":"c","model":"m","principal_type":{"service_identity":null},)"
            R"("api_key_id":"k"})"),
       "continuation",
       R"({"conversation_id":"c","turn_agent":null,"model":"m","principal_type":"service_identity",)"
       R"("api_key_id":"k","fail_on_expiry":false})"},
      {with(R"("continuation":["c","a","m"])"), "continuation",
       R"({"conversation_id":"c","turn_agent":"a","model":"m","principal_type":"user","api_key_id":null,)"
       R"("fail_on_expiry":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(written_back(c.body, c.key), c.written) << c.body;
}

template <class T>
StoreError refusal(std::string_view body) {
  auto read = read_body<T>(body);
  return read ? StoreError::backend("read") : read.error();
}

// Each refusal names the field, or for a short array form the record; the whole ask is unreadable.
TEST(AskBodies, RefusalsNameWhatIsWrong) {
  struct Case {
    std::string body;
    std::string refusal;
  };
  const std::string flow = R"("workflow":{)" + kFlow;
  const Case cases[] = {
      {R"({"organisation_id":"o","workspace_id":"w","id":"k","kind":"question","status":"open","agent_id":"a",)"
       R"("acting_for":{"type":"user","id":"u"},"source_conversation_id":"s","chain_id":"c","text":"t",)"
       R"("expires_at":"2024-05-01T12:00:00Z","created_at":"2024-05-01T12:00:00Z"})",
       "missing field `run_id`"},
      {with(R"("decision":"maybe")"), "unknown variant `maybe` for field `decision`, expected one of `approved`, `rejected`"},
      {with(R"("kind":"poll")"), "duplicate field `kind`"},
      {R"(["o","w","k","question","open","a",{"type":"user","id":"u"},null,null,null,"s","r","c","t",[],null,null,[],)"
       R"(false,null,null,null,null,"2024-05-01T12:00:00Z","2024-05-01T12:00:00Z",null,null])",
       "invalid length 27, expected struct AskRecord with 28 elements"},
      {with(R"("workflow":{"workflow_id":"f","run_id":"r","step_id":"s","attempt":2147483648})"),
       "invalid value for field `attempt`: integer out of range"},
      {with(flow + R"(,"answerers":null})"), "answerers"},
      {with(flow + R"(,"edited":null})"), "edited"},
      {with(flow + R"(,"options":null})"), "options"},
      {with(flow + R"(,"items":{"values":null}})"), "values"},
      {with(flow + R"(,"items":{"values":[],"decisions":[{"verdict":"Approved"}]}})"), "unknown variant `Approved`"},
      {with(R"("workflow":["f","r","s"])"), "invalid length 3, expected struct WorkflowAsk with 15 elements"},
      {with(flow + R"(,"items":[]})"), "invalid length 0, expected struct AskItemList with 6 elements"},
      {with(flow + R"(,"items":{"values":[],"decisions":[[]]}})"),
       "invalid length 0, expected struct ItemDecision with 3 elements"},
      {with(flow + R"(,"options":[[]]})"), "invalid length 0, expected struct AskOptionEffect with 3 elements"},
      {with(R"("activation":{"target":"Flow","target_id":"f","version":"v"})"), "unknown variant `Flow`"},
      {with(R"("activation":{"target_id":"f","version":"v"})"), "missing field `target`"},
      {with(R"("activation":{)" + kTarget + R"(,"needs_admin":null})"), "needs_admin"},
      {with(R"("activation":{)" + kTarget + R"(,"superseded":null})"), "superseded"},
      {with(R"("activation":{)" + kTarget + R"(,"changes":null})"), "changes"},
      {with(R"("activation":{)" + kTarget + R"(,"changes":{"added":0,"removed":0}})"), "missing field `modified`"},
      {with(R"("activation":{)" + kTarget + R"(,"changes":{"added":-1,"removed":0,"modified":0}})"), "added"},
      {with(R"("activation":{)" + kTarget + R"(,"changes":{"added":4294967296,"removed":0,"modified":0}})"), "added"},
      {with(R"("activation":{)" + kTarget + R"(,"reach":[{"kind":"egress"}]})"), "missing field `value`"},
      {with(R"("activation":{)" + kTarget + R"(,"version_number":1.5})"), "version_number"},
      {with(R"("activation":{)" + kTarget + R"(,"name":{"en":"N","de":"N","fr":"N","es":"N"}})"), "missing field `it`"},
      {with(R"("activation":{)" + kTarget + R"(,"name":{"en":"N","de":"N","fr":"N","es":"N","it":"N","hu":null}})"),
       "hu"},
      {with(R"("activation":{)" + kTarget + R"(,"name":{"en":"N","de":"N","fr":"N","es":"N","it":"N","pt":"N"}})"),
       "pt"},
      {with(R"("activation":["flow","f"])"), "invalid length 2, expected struct ActivationAsk with 11 elements"},
      {with(R"("activation":{)" + kTarget + R"(,"reach":[["egress"]]})"),
       "invalid length 1, expected struct ActivationReach with 2 elements"},
      {with(R"("activation":{)" + kTarget + R"(,"changes":[1,2]})"),
       "invalid length 2, expected struct ActivationChanges with 3 elements"},
      {with(R"("continuation":{"conversation_id":"c","model":"m","principal_type":null})"), "principal_type"},
      {with(R"("continuation":["c","a"])"), "invalid length 2, expected struct AskContinuation with 6 elements"},
      {R"(["o","u","w","a"])", "invalid length 4, expected struct AgentMuteRecord with 5 elements"},
  };
  for (const auto& c : cases) {
    const bool mute = c.body.starts_with(R"(["o","u")");
    const StoreError error = mute ? refusal<AgentMuteRecord>(c.body) : refusal<AskRecord>(c.body);
    EXPECT_EQ(error.kind(), StoreErrorKind::kBackend) << c.body;
    EXPECT_NE(error.text().find(c.refusal), std::string::npos) << c.body << "\n  -> " << error.text();
  }
}

TEST(AskBodies, MuteReadsBackWithoutItsExtraKeys) {
  const AgentMuteRecord mute{"o", "u", "w", "a", Instant::from_unix_seconds(1'700'000'000)};
  EXPECT_EQ(read_body<AgentMuteRecord>(R"({"muted_at":"2023-11-14T22:13:20Z","organisation_id":"o","user_id":"u",)"
                                       R"("workspace_id":"w","agent_id":"a","muted_by":"x"})")
                .value(),
            mute);
  EXPECT_FALSE(read_body<AgentMuteRecord>(R"({"organisation_id":"o","user_id":"u","workspace_id":"w","agent_id":"a"})")
                   .has_value());
}

// The asked person, then the flow's answerers, then a user acted for; each once, first place kept.
TEST(AskRecipients, AskedPersonAnswerersThenTheUserActedFor) {
  struct Case {
    std::optional<std::string> user;
    std::optional<std::vector<std::string>> answerers;
    ActorRef acting_for;
    std::vector<std::string> recipients;
  };
  const Case cases[] = {
      {"A", std::vector<std::string>{"B", "A"}, {ActorType::kUser, "C"}, {"A", "B", "C"}},
      {"A", std::vector<std::string>{"C"}, {ActorType::kUser, "C"}, {"A", "C"}},
      {"A", std::nullopt, {ActorType::kAgent, "C"}, {"A"}},
      {"A", std::nullopt, {ActorType::kServiceIdentity, "C"}, {"A"}},
      {std::nullopt, std::nullopt, {ActorType::kUser, "C"}, {"C"}},
      {std::nullopt, std::vector<std::string>{}, {ActorType::kSystem, "C"}, {}},
  };
  for (const auto& c : cases) {
    AskRecord ask;
    ask.user_id = c.user;
    if (c.answerers) {
      ask.workflow.emplace();
      ask.workflow->answerers = *c.answerers;
    }
    ask.acting_for = c.acting_for;
    EXPECT_EQ(ask_recipients(ask), c.recipients) << c.user.value_or("-") << " " << c.acting_for.id;
  }
}

}  // namespace
}  // namespace ruk::store
