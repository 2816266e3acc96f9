// The envelope's byte layout and decoding rules, including the shared payload wire rules.
#include "ruk/core/events/envelope.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "core/events/wire_builder.hpp"
#include "ruk/events/v1/access.pb.h"
#include "ruk/events/v1/apps.pb.h"
#include "ruk/events/v1/envelope.pb.h"
#include "ruk/events/v1/flows.pb.h"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::events {
namespace {

using namespace ruk::events::testing;

}  // namespace

void PrintTo(const DecodeContext& c, std::ostream* os) { *os << c.message << "." << c.field; }

namespace {

EventEnvelope with_payload(Payload p) {
  EventEnvelope e;
  e.payload = std::move(p);
  return e;
}

std::size_t varint_size_of(std::uint64_t v) { return varint(v).size(); }

Bytes encode(const EventEnvelope& e) {
  EncodedEnvelope bytes = encode_event_envelope(e);
  EXPECT_EQ(bytes.size(), encoded_event_envelope_len(e));
  return Bytes(bytes.begin(), bytes.end());
}

EventEnvelope decode_ok(const Bytes& bytes) {
  auto decoded = decode_event_envelope(bytes);
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().to_string());
  return decoded ? std::move(*decoded) : EventEnvelope{};
}

// Guards the byte layout that stored events depend on.
TEST(EnvelopeEncoding, WritesTheRequiredBytes) {
  struct Case {
    const char* name;
    std::function<EventEnvelope()> build;
    std::string hex;
  };
  const Case cases[] = {
      {"only an id",
       [] {
         EventEnvelope e;
         e.id = "ab";
         return e;
       },
       "0A 02 61 62"},
      {"flow run after the payload",
       [] {
         EventEnvelope e = with_payload(Payload::empty(PayloadKind::workspace_archived));
         e.workflow_run_id = "r";
         return e;
       },
       "A2 03 00 C2 3E 01 72"},
      {"payload before request id even with a higher number",
       [] {
         v1::CodeRunRequested m;
         m.set_run_id("x");
         EventEnvelope e = with_payload(Payload::of<PayloadKind::code_run_requested>(m));
         e.request_id = "q";
         return e;
       },
       "92 08 03 0A 01 78 9A 01 01 71"},
      {"present zero timestamp",
       [] {
         EventEnvelope e;
         e.occurred_at = Timestamp{};
         return e;
       },
       "12 00"},
      {"negative actor type takes ten bytes",
       [] {
         EventEnvelope e;
         e.actor_type = -1;
         return e;
       },
       "28 FF FF FF FF FF FF FF FF FF 01"},
      {"empty messages still select their kind",
       [] { return with_payload(Payload::empty(PayloadKind::workspace_purged)); }, "C2 03 00"},
      {"bool fields",
       [] {
         v1::ScimSettingsChanged m;
         m.set_enabled(true);
         return with_payload(Payload::of<PayloadKind::scim_settings_changed>(m));
       },
       "82 0A 02 08 01"},
      {"defaults are left out",
       [] {
         v1::ShareLinkSettingsChanged m;
         m.set_max_expiry_days(30);
         m.set_require_password(true);
         return with_payload(Payload::of<PayloadKind::share_link_settings_changed>(m));
       },
       "92 0C 04 10 1E 18 01"},
      {"negative int32 in a payload",
       [] {
         v1::SandboxCommandRun m;
         m.set_exit_code(-1);
         return with_payload(Payload::of<PayloadKind::sandbox_session_command_run>(m));
       },
       "BA 08 0B 30 FF FF FF FF FF FF FF FF FF 01"},
      {"uint32 maximum takes five bytes",
       [] {
         v1::ShareLinkRefreshed m;
         m.set_copied(4294967295u);
         return with_payload(Payload::of<PayloadKind::share_link_refreshed>(m));
       },
       "AA 0C 06 10 FF FF FF FF 0F"},
      {"present zero timestamp inside a payload",
       [] {
         v1::ApiKeyCreated m;
         m.mutable_expires_at();
         return with_payload(Payload::of<PayloadKind::api_key_created>(m));
       },
       "D2 09 02 22 00"},
      {"repeated strings keep empty elements",
       [] {
         v1::EgressAllowListChanged m;
         m.add_hosts("a");
         m.add_hosts("");
         m.add_hosts("b");
         return with_payload(Payload::of<PayloadKind::egress_allow_list_changed>(m));
       },
       "A2 08 08 0A 01 61 0A 00 0A 01 62"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encode(c.build())), c.hex) << c.name;
  }
}

EventEnvelope full_envelope() {
  v1::SandboxFilesSaved saved;
  saved.set_session_id("s1");
  saved.set_checkpoint(9);
  auto* f = saved.add_files();
  f->set_path("a/b.txt");
  f->set_change("added");
  saved.add_files();
  EventEnvelope e;
  e.id = "0190c1d2-0000-7000-8000-000000000001";
  e.occurred_at = Timestamp{1'700'000'000, 123'000'000};
  e.actor_user_id = "u1";
  e.organisation_id = "o1";
  e.actor_type = actor_type::identity_actor;
  e.agent_id = "ag";
  e.api_key_id = "k1";
  e.workspace_id = "w1";
  e.conversation_id = "c1";
  e.payload = Payload::of<PayloadKind::sandbox_session_files_saved>(saved);
  e.request_id = "rq";
  e.workflow_run_id = "wr";
  e.app_instance_id = "ai";
  e.share_link_id = "sl";
  return e;
}

// Guards against fields lost or reordered between writing and reading.
TEST(EnvelopeEncoding, RoundTripsEveryField) {
  const EventEnvelope e = full_envelope();
  const Bytes bytes = encode(e);
  EXPECT_EQ(decode_ok(bytes), e);

  // Any protobuf reader understands the bytes too, whatever their order.
  v1::EventEnvelope stock;
  ASSERT_TRUE(stock.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(stock.id(), e.id);
  EXPECT_EQ(stock.occurred_at().nanos(), 123'000'000);
  EXPECT_EQ(stock.actor_type(), v1::identity_actor);
  EXPECT_EQ(stock.share_link_id(), "sl");
  EXPECT_EQ(stock.request_id(), "rq");
  ASSERT_EQ(stock.payload_case(), v1::EventEnvelope::kSandboxSessionFilesSaved);
  EXPECT_EQ(stock.sandbox_session_files_saved().files(0).path(), "a/b.txt");
  EXPECT_EQ(stock.sandbox_session_files_saved().files_size(), 2);
}

// Guards the kind table against drift from the generated oneof, and every kind's codec.
TEST(PayloadIndex, MatchesTheProtoAndRoundTripsEveryKind) {
  const auto* oneof = v1::EventEnvelope::descriptor()->FindOneofByName("payload");
  ASSERT_NE(oneof, nullptr);
  ASSERT_EQ(oneof->field_count(), 249);
  ASSERT_EQ(all_payload_kinds().size(), 249u);
  std::set<std::string> message_types, event_types;
  for (int i = 0; i < oneof->field_count(); ++i) {
    const auto* field = oneof->field(i);
    auto kind = payload_kind_from_tag(static_cast<std::uint32_t>(field->number()));
    ASSERT_TRUE(kind) << field->name();
    std::string type(event_type_name(*kind));
    event_types.insert(type);
    std::replace(type.begin(), type.end(), '.', '_');
    EXPECT_EQ(type, field->name());
    EXPECT_EQ(payload_message_name(*kind), field->message_type()->name());
    message_types.insert(field->message_type()->name());

    const EventEnvelope e = with_payload(Payload::empty(*kind));
    const EventEnvelope back = decode_ok(encode(e));
    ASSERT_TRUE(back.payload);
    EXPECT_EQ(back.payload->kind(), *kind);
  }
  EXPECT_EQ(message_types.size(), 220u);
  EXPECT_EQ(event_types.size(), 249u);
  EXPECT_EQ(event_type_name(PayloadKind::folder_created), "folder.created");
  EXPECT_EQ(payload_message_name(PayloadKind::ask_reminded), "AgentAskChange");
  EXPECT_FALSE(payload_kind_from_tag(13));
  EXPECT_FALSE(payload_kind_from_tag(19));
}

// Guards the signedness and width of integer fields, which decide their bytes on the wire.
TEST(PayloadIndex, IntegerFieldsHaveTheirWireWidth) {
  struct Case {
    PayloadKind kind;
    const char* field;
    std::int64_t value;
    std::size_t varint_bytes;
  };
  const Case cases[] = {
      {PayloadKind::trigger_paused, "consecutive_failures", -1, 10},   // int32, sign-extended
      {PayloadKind::workflow_step_started, "attempt", 4294967295, 5},  // uint32
      {PayloadKind::workflow_activated, "generation", -1, 10},         // int64
      {PayloadKind::connection_value_set, "value_version", -1, 10},    // int64
      {PayloadKind::chat_message_received, "attachments_count", 4294967295, 5},
      {PayloadKind::workspace_connection_file_written, "version", -1, 10},
      {PayloadKind::share_link_created, "version", -2, 10},
      {PayloadKind::share_link_created, "emailed", 4294967295, 5},
  };
  for (const Case& c : cases) {
    Payload p = Payload::empty(c.kind);
    auto& m = p.mutable_message();
    const auto* field = m.GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr) << c.field;
    const auto* refl = m.GetReflection();
    switch (field->cpp_type()) {
      case google::protobuf::FieldDescriptor::CPPTYPE_INT32:
        refl->SetInt32(&m, field, static_cast<std::int32_t>(c.value));
        break;
      case google::protobuf::FieldDescriptor::CPPTYPE_UINT32:
        refl->SetUInt32(&m, field, static_cast<std::uint32_t>(c.value));
        break;
      case google::protobuf::FieldDescriptor::CPPTYPE_INT64:
        refl->SetInt64(&m, field, c.value);
        break;
      default:
        FAIL() << c.field << " is not of the expected type";
    }
    const Bytes bytes = encode(with_payload(p));
    const std::size_t key_len = varint_size_of(static_cast<std::uint64_t>(field->number()) << 3);
    const EventEnvelope back = decode_ok(bytes);
    EXPECT_EQ(back.payload, p) << c.field;
    // Envelope key, one length byte, then the field's key and its varint.
    EXPECT_EQ(bytes.size(), varint(payload_tag(c.kind) << 3).size() + 1 + key_len + c.varint_bytes) << c.field;
  }
}

// Guards the reading rules: defaults, last-wins, unknown fields, merging of payloads.
TEST(EnvelopeDecoding, FollowsTheMergeAndSkipRules) {
  EXPECT_EQ(decode_ok({}), EventEnvelope{});

  {  // unknown field 13 between known fields, and an unlisted payload number
    EventEnvelope e = decode_ok(cat({ld(1, "a"), ld(13, "junk"), vi(13, 5), ld(4, "o")}));
    EXPECT_EQ(e.id, "a");
    EXPECT_EQ(e.organisation_id, "o");
    EXPECT_FALSE(e.payload);
  }
  EXPECT_EQ(decode_ok(cat({ld(1, "a"), ld(1, "b")})).id, "b");
  EXPECT_EQ(decode_ok(vi(5, 6)).actor_type, 6);
  EXPECT_EQ(decode_ok(vi(5, 99)).actor_type, 99);
  {  // occurred_at merges field by field
    EventEnvelope e = decode_ok(cat({ld(2, vi(1, 5)), ld(2, vi(2, 7))}));
    EXPECT_EQ(e.occurred_at, (Timestamp{5, 7}));
  }
  {  // different kinds: the last one decides
    EventEnvelope e = decode_ok(cat({ld(133, ld(1, "s")), ld(134, ld(3, "why"))}));
    ASSERT_TRUE(e.payload);
    ASSERT_TRUE(e.payload->get<PayloadKind::sandbox_session_stopped>());
    EXPECT_EQ(e.payload->get<PayloadKind::sandbox_session_stopped>()->session_id(), "");
    EXPECT_EQ(e.payload->get<PayloadKind::sandbox_session_stopped>()->reason(), "why");
  }
  {  // the same kind: one message, repeated fields appended, later scalars win
    EventEnvelope e = decode_ok(cat({ld(143, cat({ld(1, "a1"), ld(3, "m1")})), ld(143, cat({ld(3, "m2"), vi(2, 1)}))}));
    const auto* m = e.payload->get<PayloadKind::workspace_agent_updated>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->agent_id(), "a1");
    ASSERT_EQ(m->models_size(), 2);
    EXPECT_EQ(m->models(1), "m2");
    EXPECT_TRUE(m->active());
  }
  {  // a message type shared by two kinds: a new kind replaces, it does not merge
    EventEnvelope e = decode_ok(cat({ld(426, ld(3, "read")), ld(427, ld(4, "write"))}));
    ASSERT_EQ(e.payload->kind(), PayloadKind::workspace_connection_declined);
    const auto* m = e.payload->get<PayloadKind::workspace_connection_declined>();
    EXPECT_EQ(m->permission(), "");
    EXPECT_EQ(m->previous_permission(), "write");
  }
  {  // nested timestamps merge; unknown fields of every wire type are dropped
    Bytes group = cat({key(7, 3), vi(1, 1), key(7, 4)});
    Bytes body = cat({ld(1, "run"), vi(7, 1), key(7, 1), Bytes(8, 0), key(7, 5), Bytes(4, 0), ld(7, "x"), group,
                      ld(12, vi(1, 5)), ld(12, vi(2, 7))});
    EventEnvelope e = decode_ok(ld(131, body));
    const auto* m = e.payload->get<PayloadKind::code_run_finished>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->run_id(), "run");
    EXPECT_EQ(m->fired_at().seconds(), 5);
    EXPECT_EQ(m->fired_at().nanos(), 7);
    EXPECT_EQ(hex(encode(e)), hex(ld(131, cat({ld(1, "run"), ld(12, cat({vi(1, 5), vi(2, 7)}))}))));
  }
  {  // integers keep their low 32 bits; any non-zero bool is true; elements with unknown fields
    EventEnvelope started = decode_ok(ld(133, vi(3, 4294967298ull)));
    EXPECT_EQ(started.payload->get<PayloadKind::sandbox_session_started>()->generation(), 2);
    EventEnvelope link = decode_ok(ld(190, cat({vi(8, 0xFFFFFFFFFFFFFFFEull), vi(9, 4294967301ull)})));
    EXPECT_EQ(link.payload->get<PayloadKind::share_link_created>()->version(), -2);
    EXPECT_EQ(link.payload->get<PayloadKind::share_link_created>()->emailed(), 5u);
    EXPECT_TRUE(decode_ok(ld(220, vi(1, 2))).payload->get<PayloadKind::ai_settings_changed>()->eu_only());
    EventEnvelope files = decode_ok(ld(136, cat({ld(4, cat({ld(1, "p"), vi(9, 3)})), ld(4, Bytes{})})));
    const auto* saved = files.payload->get<PayloadKind::sandbox_session_files_saved>();
    ASSERT_EQ(saved->files_size(), 2);
    EXPECT_EQ(saved->files(0).path(), "p");
    EXPECT_EQ(saved->files(1).path(), "");
  }
}

Bytes nested_groups(int levels) {
  Bytes open, close;
  for (int i = 0; i < levels; ++i) {
    open = cat({open, key(20, 3)});
    close = cat({close, key(20, 4)});
  }
  return cat({open, vi(21, 1), close});
}

// Guards the nesting budget of skipped groups: deep input fails cleanly instead of recursing without bound.
TEST(EnvelopeDecoding, SkipsNestedGroupsWithinTheBudget) {
  EXPECT_TRUE(decode_event_envelope(ld(143, nested_groups(98))).has_value());
  auto deep = decode_event_envelope(ld(143, nested_groups(99)));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text(), "recursion limit reached");
  EXPECT_FALSE(decode_event_envelope(ld(143, nested_groups(1000))));
}

// Guards the error kinds, their texts and the field path of every decode failure.
TEST(EnvelopeDecoding, NamesTheFailure) {
  const Bytes bad_utf8 = {0xC3, 0x28};
  struct Case {
    const char* name;
    Bytes input;
    std::string text;
    std::vector<DecodeContext> context;
  };
  const Case cases[] = {
      {"wrong wire type in a payload",
       ld(134, vi(1, 1)),
       "invalid wire type: Varint (expected LengthDelimited)",
       {{"SandboxSessionStopped", "session_id"}, {"EventEnvelope", "payload"}}},
      {"payload field not length-delimited",
       vi(134, 1),
       "invalid wire type: Varint (expected LengthDelimited)",
       {{"EventEnvelope", "payload"}}},
      {"invalid UTF-8",
       ld(131, ld(1, bad_utf8)),
       "invalid string value: data is not UTF-8 encoded",
       {{"CodeRunFinished", "run_id"}, {"EventEnvelope", "payload"}}},
      {"invalid UTF-8 in an element",
       ld(136, ld(4, ld(1, bad_utf8))),
       "invalid string value: data is not UTF-8 encoded",
       {{"SandboxFileChange", "path"}, {"SandboxFilesSaved", "files"}, {"EventEnvelope", "payload"}}},
      {"invalid UTF-8 in a record enum",
       ld(453, ld(5, ld(2, bad_utf8))),
       "invalid string value: data is not UTF-8 encoded",
       {{"RecordEnumValue", "before"}, {"RecordChange", "enums"}, {"EventEnvelope", "payload"}}},
      {"list field as a varint",
       ld(453, vi(5, 1)),
       "invalid wire type: Varint (expected LengthDelimited)",
       {{"RecordChange", "enums"}, {"EventEnvelope", "payload"}}},
      {"timestamp part with the wrong type",
       ld(155, ld(4, ld(2, "x"))),
       "invalid wire type: LengthDelimited (expected Varint)",
       {{"Timestamp", "nanos"}, {"ApiKeyRotated", "previous_expires_at"}, {"EventEnvelope", "payload"}}},
      {"bool as length-delimited",
       ld(193, ld(2, "x")),
       "invalid wire type: LengthDelimited (expected Varint)",
       {{"ShareLinkUnlockFailed", "locked_out"}, {"EventEnvelope", "payload"}}},
      {"field number 0 in a payload",
       ld(140, cat({ld(1, "o"), vi(0, 1)})),
       "invalid tag value: 0",
       {{"EventEnvelope", "payload"}}},
      {"payload longer than the input",
       cat({key(134, 2), varint(10), ld(1, "a")}),
       "buffer underflow",
       {{"EventEnvelope", "payload"}}},
      {"string running past its message while more input follows",
       cat({key(134, 2), varint(4), key(1, 2), varint(5), raw("abcdef"), ld(1, "id")}),
       "delimited length exceeded",
       {{"EventEnvelope", "payload"}}},
      {"envelope string with the wrong type",
       vi(1, 3),
       "invalid wire type: Varint (expected LengthDelimited)",
       {{"EventEnvelope", "id"}}},
      {"occurred_at part with the wrong type",
       ld(2, ld(1, "x")),
       "invalid wire type: LengthDelimited (expected Varint)",
       {{"Timestamp", "seconds"}, {"EventEnvelope", "occurred_at"}}},
      {"envelope string not UTF-8",
       ld(3, bad_utf8),
       "invalid string value: data is not UTF-8 encoded",
       {{"EventEnvelope", "actor_user_id"}}},
      {"end group of another group",
       ld(143, cat({key(20, 3), key(21, 4)})),
       "unexpected end group tag",
       {{"EventEnvelope", "payload"}}},
      {"lone end group", key(14, 4), "unexpected end group tag", {}},
      {"wire type 6", key(20, 6), "invalid wire type value: 6", {}},
      {"wire type 7 in a payload", ld(143, key(1, 7)), "invalid wire type value: 7", {{"EventEnvelope", "payload"}}},
      {"key above 32 bits", varint(1ull << 35 | 2), "invalid key value: 34359738370", {}},
      {"varint longer than ten bytes",
       cat({key(5, 0), Bytes(10, 0xFF), Bytes{0x01}}),
       "invalid varint",
       {{"EventEnvelope", "actor_type"}}},
      {"input ends inside a varint",
       cat({key(5, 0), Bytes{0x80}}),
       "invalid varint",
       {{"EventEnvelope", "actor_type"}}},
      {"input ends inside a key", Bytes{0x80}, "invalid varint", {}},
      {"skipped fixed field cut short", cat({key(13, 1), Bytes(3, 0)}), "buffer underflow", {}},
  };
  for (const Case& c : cases) {
    auto decoded = decode_event_envelope(c.input);
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error().text(), c.text) << c.name;
    EXPECT_EQ(decoded.error().context(), c.context) << c.name;
  }
}

// Guards against reads past the input or crashes on damaged bytes: every mutation either fails
// cleanly or decodes to an envelope that survives another round trip unchanged.
TEST(EnvelopeDecoding, SurvivesDamagedInput) {
  const Bytes valid = encode(full_envelope());
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    Bytes damaged = valid;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
    damaged.resize(rng() % (damaged.size() + 1));
    auto decoded = decode_event_envelope(damaged);
    if (!decoded) continue;
    const EncodedEnvelope again = encode_event_envelope(*decoded);
    auto second = decode_event_envelope(again);
    ASSERT_TRUE(second.has_value()) << hex(damaged);
    EXPECT_EQ(*second, *decoded) << hex(damaged);
  }
}

TEST(EnvelopeDecoding, ShowsTheErrorAsText) {
  auto decoded = decode_event_envelope(ld(134, vi(1, 1)));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().to_string(),
            "failed to decode Protobuf message: SandboxSessionStopped.session_id: EventEnvelope.payload: "
            "invalid wire type: Varint (expected LengthDelimited)");
}

}  // namespace
}  // namespace ruk::events
