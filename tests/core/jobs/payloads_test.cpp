#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/jobs/builtin_payloads.hpp"

namespace ruk::jobs {
namespace {

boost::json::value js(std::string_view text) { return boost::json::parse(text); }

// Each case: the payload and either "" (decodes) or a text the error must contain.
struct DecodeCase {
  std::string_view payload;
  std::string_view error;
};

template <class Decode>
void check_cases(Decode decode, std::initializer_list<DecodeCase> cases) {
  for (const DecodeCase& c : cases) {
    auto decoded = decode(js(c.payload));
    if (c.error.empty()) {
      EXPECT_TRUE(decoded.has_value()) << c.payload << " -> " << (decoded ? "" : decoded.error());
    } else {
      ASSERT_FALSE(decoded.has_value()) << c.payload;
      EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.payload << " -> " << decoded.error();
    }
  }
}

TEST(BuiltinPayloads, SearchExtractShapes) {
  check_cases(decode_search_extract,
              {
                  {R"({"organisation_id":"o","workspace_id":"w","file_id":"f","version_id":"v","note":1})", ""},
                  {R"(["o","w","f","v"])", ""},
                  {"[]", "struct SearchExtract with 4 elements"},
                  {R"(["o","w","f","v","x"])", "fewer elements in array"},
                  {R"("text")", "struct SearchExtract"},
                  {"null", "struct SearchExtract"},
                  {R"({"organisation_id":"o","workspace_id":"w","file_id":"f"})", "missing field `version_id`"},
                  {R"({"organisation_id":"o","workspace_id":"w","file_id":7,"version_id":"v"})", "`file_id`"},
              });
  EXPECT_EQ(decode_search_extract(js(R"(["o","w","f","v"])")).value(), (SearchExtract{"o", "w", "f", "v"}));
}

TEST(BuiltinPayloads, QueueAdvanceFailureReason) {
  const auto failure_of = [](std::string_view payload) { return decode_queue_advance(js(payload)).value().failure; };
  EXPECT_EQ(failure_of(R"({"organisation_id":"o","conversation_id":"c","run_id":"r","failure":null})"), std::nullopt);
  EXPECT_EQ(failure_of(R"({"organisation_id":"o","conversation_id":"c","run_id":"r"})"), std::nullopt);
  EXPECT_EQ(failure_of(R"(["o","c","r"])"), std::nullopt);
  EXPECT_EQ(failure_of(R"(["o","c","r","stopped"])"), QueuePauseReason::kStopped);
  EXPECT_EQ(failure_of(R"({"organisation_id":"o","conversation_id":"c","run_id":"r","failure":{"stopped":null}})"),
            QueuePauseReason::kStopped);
  check_cases(decode_queue_advance,
              {
                  {R"(["o","c","r","paused"])", "unknown variant `paused`"},
                  {R"(["o","c","r",{"failed":null,"stopped":null}])", "map with a single key"},
                  {R"(["o","c","r",5])", "string or map"},
                  {R"(["o","c"])", "struct QueueAdvancePayload with 4 elements"},
              });
  // What the agent turn writes reads back the same.
  const QueueAdvancePayload written{"o", "c", "r", QueuePauseReason::kCancelled};
  EXPECT_EQ(decode_queue_advance(to_json(written)).value(), written);
}

TEST(BuiltinPayloads, PurgeAndExport) {
  EXPECT_EQ(decode_purge(js(R"({"organisation_id":"o","workspace_id":"w"})")).value(), (PurgePayload{"o", "w", {}}));
  EXPECT_EQ(decode_purge(js(R"(["o","w","e"])")).value(), (PurgePayload{"o", "w", "e"}));
  check_cases(decode_purge, {{"[]", "struct PurgePayload with 3 elements"}});
  check_cases(decode_export, {{R"(["o"])", "struct ExportPayload with 2 elements"}, {R"(["o","e"])", ""}});
}

TEST(AgentTurnPayload, DefaultsAndRefusals) {
  const auto minimal = decode_agent_turn(js(R"({"organisation_id":"o","user_id":"u","conversation_id":"c","model":"m"})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->principal_type, PrincipalType::kUser);
  EXPECT_FALSE(minimal->shared_sources_only);
  EXPECT_EQ(minimal->context, MessageContext{});
  EXPECT_FALSE(minimal->api_key_id || minimal->trigger || minimal->agent_id || minimal->in_reply_to ||
               minimal->resume_ask_id);

  const std::string head = R"("organisation_id":"o","user_id":"u","conversation_id":"c","model":"m")";
  const auto with = [&](std::string_view extra) { return "{" + head + "," + std::string(extra) + "}"; };
  const std::string service = with(R"("principal_type":"service_identity")");
  const std::string service_map = with(R"("principal_type":{"service_identity":null})");
  const std::string bad_principal = with(R"("principal_type":"service")");
  const std::string context_extra = with(R"("context":{"organisation_id":"o","other":1})");
  const std::string context_null = with(R"("context":null)");
  const std::string trigger_null = with(R"("trigger":null)");
  const std::string trigger_ok = with(R"("trigger":{"trigger_id":"t","fired_at":"2025-01-01T00:00:00Z","run_id":"r","step_id":"s"})");
  const std::string trigger_bad_time = with(R"("trigger":["t","yesterday","r","s"])");
  const std::string trigger_short = with(R"("trigger":["t","2025-01-01T00:00:00Z","r"])");
  check_cases(decode_agent_turn,
              {
                  {R"({"organisation_id":"o","user_id":"u","conversation_id":"c"})", "missing field `model`"},
                  {service, ""},
                  {service_map, ""},
                  {bad_principal, "unknown variant `service`"},
                  {context_extra, "unknown field `other`, expected `organisation_id` or `user_id`"},
                  {context_null, "expected struct MessageContext"},
                  {trigger_null, ""},
                  {trigger_ok, ""},
                  {trigger_bad_time, "an RFC 3339 formatted date and time string"},
                  {trigger_short, "struct TriggerRef with 4 elements"},
                  {R"(["o","u","c","m"])", ""},
                  {R"(["o","u","c"])", "struct AgentTurnPayload with 12 elements"},
                  {R"(["o","u","c","m",{},"user",null,null,false,null,null,null,"x"])", "fewer elements in array"},
              });
}

TEST(AgentTurnPayload, WriterRoundTripsAllTwelveKeysInOrder) {
  AgentTurnPayload p;
  p.organisation_id = "o";
  p.user_id = "u";
  p.conversation_id = "c";
  p.model = "m";
  p.context.user_id = "u";
  p.principal_type = PrincipalType::kServiceIdentity;
  p.trigger = TriggerRef{"t", parse_rfc3339("2025-01-01T00:00:00.5Z").value(), "r", "s"};
  p.in_reply_to = "msg";
  const boost::json::value written = to_json(p);
  std::vector<std::string> keys;
  for (const auto& entry : written.as_object()) keys.emplace_back(entry.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"organisation_id", "user_id", "conversation_id", "model", "context",
                                            "principal_type", "api_key_id", "trigger", "shared_sources_only",
                                            "agent_id", "in_reply_to", "resume_ask_id"}));
  EXPECT_TRUE(written.as_object().at("api_key_id").is_null());
  EXPECT_EQ(written.as_object().at("context").as_object().size(), 1u);
  EXPECT_EQ(decode_agent_turn(written).value(), p);
}

}  // namespace
}  // namespace ruk::jobs
