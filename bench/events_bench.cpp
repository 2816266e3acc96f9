// Event envelope encode and decode with a typical payload, and building a new event for the outbox.
#include <benchmark/benchmark.h>

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace {

using namespace ruk::events;

Payload typical_payload() {
  v1::FileCreated m;
  m.set_file_id("0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e5f");
  m.set_parent_id("0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e60");
  m.set_name("quarterly report.pdf");
  m.set_version_id("0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e61");
  m.set_size_bytes(482'113);
  m.set_content_type("application/pdf");
  return Payload::of<PayloadKind::file_created>(std::move(m));
}

EventEnvelope typical_envelope() {
  return make_event_envelope("0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e62", "0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e63",
                             "0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e64", typical_payload(), ruk::now());
}

void BM_EnvelopeEncode(benchmark::State& state) {
  const EventEnvelope e = typical_envelope();
  for (auto _ : state) benchmark::DoNotOptimize(encode_event_envelope(e));
}
BENCHMARK(BM_EnvelopeEncode);

void BM_EnvelopeDecode(benchmark::State& state) {
  const EncodedEnvelope bytes = encode_event_envelope(typical_envelope());
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
  for (auto _ : state) benchmark::DoNotOptimize(decode_event_envelope(bytes));
}
BENCHMARK(BM_EnvelopeDecode);

// The whole builder: id, time, shard, subject, actor and encoding (the payload message is copied in).
void BM_BuildEvent(benchmark::State& state) {
  const Payload payload = typical_payload();
  for (auto _ : state) {
    benchmark::DoNotOptimize(build_event_envelope("0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e62",
                                                  "0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e63",
                                                  "0190c1d2-4a5b-7c3d-8e9f-0a1b2c3d4e64", payload));
  }
}
BENCHMARK(BM_BuildEvent);

}  // namespace
