// The agent's text tools over large inputs: a 5 MiB web page turned into text, and read_file
// windows cut from a 4 MB extracted text.
#include <benchmark/benchmark.h>

#include <string>

#include "ruk/core/agent/file_text_window.hpp"
#include "ruk/core/agent/page_decoding.hpp"

namespace {

constexpr std::size_t kPageBytes = 5 * 1024 * 1024;

std::string article_page() {
  std::string html = "<html><head><title>Long read</title><script>var x = 1;</script></head><body><nav>Home</nav>";
  while (html.size() < kPageBytes - 100) {
    html += "<div class='section'><h2>Part</h2><p>The river rose in spring, and the boats were tied to the willow; "
            "by summer the water had gone, and the town walked on the dry bed.</p><p>See <a href='/next'>the next "
            "part</a>, or the <em>index</em>.</p></div>";
  }
  return html + "</body></html>";
}

void BM_DecodeArticlePage(benchmark::State& state) {
  const std::string html = article_page();
  for (auto _ : state) {
    auto page = ruk::agent::decode_page("https://example.com/a", "text/html; charset=utf-8", html);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_DecodeArticlePage)->Unit(benchmark::kMillisecond);

// A page in a legacy encoding without an article: ICU decoding and the pattern-based conversion.
void BM_DecodePlainLegacyPage(benchmark::State& state) {
  std::string html = "<meta charset=windows-1252><title>Liste</title>";
  while (html.size() < kPageBytes - 100) html += "<li>caf\xE9 cr\xE8me</li><!-- c --><style>p{}</style>";
  for (auto _ : state) {
    auto page = ruk::agent::decode_page("https://example.com/b", "text/html", html);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_DecodePlainLegacyPage)->Unit(benchmark::kMillisecond);

void BM_ReadFileWindow(benchmark::State& state) {
  std::string text;
  while (text.size() < 4'000'000) text += "Ein Bericht \xC3\xBC" "ber die Stadt. ";
  const auto bounds = ruk::agent::window_bounds(state.range(0), 20'000);
  for (auto _ : state) {
    auto window = ruk::agent::cut_text_window(text, bounds, false);
    auto answer = ruk::agent::read_file_answer({"f1", "report.pdf", 1}, window, true, "application/pdf");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_ReadFileWindow)->Arg(0)->Arg(1'000'000)->Arg(3'500'000)->Unit(benchmark::kMicrosecond);

}  // namespace
