// The embedded front end: finding an asset by key, and decoding the page from its Brotli stream,
// as the window's scheme does for every request.
#include <benchmark/benchmark.h>

#include "ruk/shell/assets/asset_protocol.hpp"
#include "ruk/shell/assets/frontend_assets.hpp"

namespace {

using ruk::shell::assets::AssetTable;
using ruk::shell::assets::frontend_assets;

void AssetLookup(benchmark::State& state) {
  const AssetTable table(frontend_assets());
  const std::string_view keys[] = {"/index.html", "/assets/app.js", "/assets/app.css", "/no/such/file"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(table.find(keys[i++ % std::size(keys)]));
}
BENCHMARK(AssetLookup);

void DecodeThePage(benchmark::State& state) {
  const AssetTable table(frontend_assets());
  for (auto _ : state) benchmark::DoNotOptimize(table.get_asset("/index.html"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.get_asset("/index.html")->size()));
}
BENCHMARK(DecodeThePage);

void ServeAClientRoute(benchmark::State& state) {
  const AssetTable table(frontend_assets());
  for (auto _ : state) benchmark::DoNotOptimize(ruk::shell::assets::serve_asset(table, "/settings"));
}
BENCHMARK(ServeAClientRoute);

}  // namespace
