#include <benchmark/benchmark.h>

#include <thread>

#include "ruk/base/ids.hpp"
#include "ruk/base/runtime/channel.hpp"
#include "ruk/base/tokens.hpp"

namespace {

void BM_UuidV7(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ruk::new_uuid_v7_string());
}
BENCHMARK(BM_UuidV7);

void BM_RandomBase62_43(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ruk::random_base62_string(43));
}
BENCHMARK(BM_RandomBase62_43);

void BM_Sha256Hex_Token(benchmark::State& state) {
  const std::string token = ruk::base64url_encode(ruk::random_bytes_32());
  for (auto _ : state) benchmark::DoNotOptimize(ruk::sha256_hex(token));
}
BENCHMARK(BM_Sha256Hex_Token);

void BM_Crc32Base62_ApiKey(benchmark::State& state) {
  const std::string key = "ruk_" + ruk::random_base62_string(12) + "_" + ruk::random_base62_string(43);
  for (auto _ : state) benchmark::DoNotOptimize(ruk::crc32_base62(key));
}
BENCHMARK(BM_Crc32Base62_ApiKey);

void BM_ConstantTimeEq(benchmark::State& state) {
  const std::string a(64, 'a');
  const std::string b(64, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(ruk::constant_time_eq(a, b));
}
BENCHMARK(BM_ConstantTimeEq);

// One value handed from a producer thread to this thread through a bounded channel.
void BM_ChannelHandOff(benchmark::State& state) {
  ruk::Channel<std::int64_t> ch(static_cast<std::size_t>(state.range(0)));
  std::jthread producer([&](std::stop_token stop) {
    std::int64_t i = 0;
    while (ch.send(i++, stop) == ruk::SendStatus::kSent) {
    }
  });
  for (auto _ : state) benchmark::DoNotOptimize(ch.recv());
  ch.close();
}
BENCHMARK(BM_ChannelHandOff)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace
