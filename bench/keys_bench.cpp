// The hot paths of keys and the vault: checking a presented API key's text, hashing it, and
// sealing and opening a small secret under a prepared key.
#include <benchmark/benchmark.h>

#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace {

void BM_CheckApiKeyText(benchmark::State& state) {
  const std::string key = ruk::keys::mint_api_key_text().text;
  for (auto _ : state) benchmark::DoNotOptimize(ruk::keys::check_api_key_text(key));
}
BENCHMARK(BM_CheckApiKeyText);

void BM_HashApiKey(benchmark::State& state) {
  const std::string key = ruk::keys::mint_api_key_text().text;
  for (auto _ : state) benchmark::DoNotOptimize(ruk::keys::api_key_hash(key));
}
BENCHMARK(BM_HashApiKey);

void BM_SealAndOpen(benchmark::State& state) {
  const auto key = *ruk::vault::AesGcmKey::from_bytes(std::string(32, 'k'));
  const std::string secret(static_cast<std::size_t>(state.range(0)), 's');
  for (auto _ : state) {
    auto sealed = ruk::vault::seal_secret(key, secret, "bench|org");
    benchmark::DoNotOptimize(ruk::vault::open_sealed_value(key, *sealed, "bench|org"));
  }
}
BENCHMARK(BM_SealAndOpen)->Arg(32)->Arg(4096);

}  // namespace
