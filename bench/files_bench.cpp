// Files and images: a 100 MB upload streamed through the file operations into the file-system
// blob store (hashed, sniffed, flushed and renamed into place), ranged reads of a stored object,
// and sanitising a large SVG drawing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "ruk/core/blob/fs_blob_store.hpp"
#include "ruk/core/files/upload_blob.hpp"
#include "ruk/core/images/svg/sanitize_svg.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace {

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-files-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

constexpr std::uint64_t kUploadBytes = 100ULL * 1024 * 1024;
constexpr std::size_t kChunk = 1 << 20;

// A body of `total` bytes in chunks of the bridge's size, produced as the store reads it.
class GeneratedBody final : public ruk::blob::ByteStream {
 public:
  explicit GeneratedBody(std::uint64_t total) : remaining_(total), chunk_(kChunk, 'x') {}
  ruk::Result<std::optional<std::string>, std::string> next() override {
    if (remaining_ == 0) return std::optional<std::string>();
    const auto n = std::min<std::uint64_t>(remaining_, chunk_.size());
    remaining_ -= n;
    return std::optional<std::string>(chunk_.substr(0, n));
  }

 private:
  std::uint64_t remaining_;
  std::string chunk_;
};

void BM_StreamedUpload100MB(benchmark::State& state) {
  BenchDir dir;
  auto memory = ruk::store::memory::MemoryStore::create();
  ruk::files::FileService service;
  service.stores = memory->stores();
  service.blobs = ruk::blob::open_fs_blob_store(dir.path).value();
  int n = 0;
  for (auto _ : state) {
    GeneratedBody body(kUploadBytes);
    const std::string key = "orgs/o/files/f/v" + std::to_string(n++);
    auto stored = ruk::files::stream_upload_to_blob(service, "o", key, "big.bin", kUploadBytes, body);
    if (!stored) state.SkipWithError(stored.error().message.c_str());
    benchmark::DoNotOptimize(stored);
    (void)service.blobs->delete_blob(key);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_StreamedUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RangedRead(benchmark::State& state) {
  BenchDir dir;
  auto blobs = ruk::blob::open_fs_blob_store(dir.path).value();
  GeneratedBody body(kUploadBytes);
  (void)blobs->put_blob("orgs/o/files/f/v", body, kUploadBytes);
  const auto length = static_cast<std::uint64_t>(state.range(0));
  std::mt19937_64 random(7);
  for (auto _ : state) {
    const std::uint64_t first = random() % (kUploadBytes - length);
    auto read = blobs->get_blob_range("orgs/o/files/f/v", ruk::blob::ByteRange{first, first + length - 1});
    auto bytes = ruk::blob::read_blob_prefix(*read->body, length);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_RangedRead)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// A drawing of 4,000 paths with gradients and styled groups, near the element limit.
std::string large_drawing() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000"><defs>)"
                    R"(<linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1"/></linearGradient>)"
                    R"s(</defs><style>path { stroke: url(#g) }</style>)s";
  for (int i = 0; i < 400; ++i) {
    svg += R"(<g id="group)" + std::to_string(i) + R"(" style="opacity: 0.9">)";
    for (int j = 0; j < 10; ++j)
      svg += R"(<path d="M)" + std::to_string(i) + " " + std::to_string(j) + R"s( L 200 300 C 10 20 30 40 50 60 Z" fill="url(#g)"/>)s";
    svg += "</g>";
  }
  return svg + "</svg>";
}

void BM_SanitizeLargeSvg(benchmark::State& state) {
  const std::string drawing = large_drawing();
  for (auto _ : state) {
    auto out = ruk::images::svg::sanitize_svg(drawing);
    if (!out) state.SkipWithError(out.error().text.c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.size()));
}
BENCHMARK(BM_SanitizeLargeSvg)->Unit(benchmark::kMillisecond);

}  // namespace
