// Search's hot paths: indexing 100,000 small documents into a fresh generation, a query through
// our own grammar (p50 and p99 over many runs) beside a raw engine query of the same word on the
// same index, and extracting the text of a large spreadsheet.
#include <benchmark/benchmark.h>
#include <xapian.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ruk/extract/extract_text.hpp"
#include "ruk/index/org_index.hpp"
#include "ruk/index/schema.hpp"
#include "ruk/index/search.hpp"

namespace {

using namespace ruk;

constexpr int kDocuments = 100'000;
constexpr std::string_view kWords[] = {"budget", "report", "quarter", "invoice", "travel", "meeting", "plan",
                                       "design", "review", "summary", "contract", "roadmap"};

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-search-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

index::SearchDocument document(int n) {
  index::SearchDocument doc;
  doc.id = "file:f" + std::to_string(n);
  doc.kind = index::DocKind::kFile;
  doc.workspace_id = "s" + std::to_string(n % 20);
  doc.readers = {index::Reader{index::ReaderKind::kWorkspace, doc.workspace_id}};
  doc.title = std::string(kWords[n % 12]) + " " + std::string(kWords[(n / 12) % 12]) + " " + std::to_string(n);
  doc.body = "notes about the " + std::string(kWords[(n / 7) % 12]) + " of week " + std::to_string(n % 52);
  doc.entry_id = "f" + std::to_string(n);
  doc.updated_at = 1'700'000'000 + n;
  return doc;
}

void fill(index::OrgIndex& org, int count) {
  for (int n = 0; n < count; ++n) (void)org.upsert_document(document(n));
  (void)org.commit_index();
}

void BM_IndexSmallDocuments(benchmark::State& state) {
  for (auto _ : state) {
    BenchDir dir;
    auto org = index::open_generation(dir.path / "g1", index::WriterMode::kBulk).value();
    fill(*org, kDocuments);
    benchmark::DoNotOptimize(org);
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_IndexSmallDocuments)->Unit(benchmark::kMillisecond)->Iterations(1);

struct QueryFixture {
  QueryFixture() : org(index::open_generation(dir.path / "g1", index::WriterMode::kBulk).value()) { fill(*org, kDocuments); }
  BenchDir dir;
  std::shared_ptr<index::OrgIndex> org;
};

QueryFixture& query_fixture() {
  static QueryFixture fixture;
  return fixture;
}

void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::ranges::sort(micros);
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_Query(benchmark::State& state) {
  auto& fixture = query_fixture();
  index::SearchQuery query;
  query.text = "budget";
  for (int s = 0; s < 20; ++s) query.readers.push_back({index::ReaderKind::kWorkspace, "s" + std::to_string(s)});
  query.limit = 40;
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto results = index::run_search(*fixture.org, query);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(results);
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_Query)->Unit(benchmark::kMicrosecond);

// The engine alone: one body term, no readers, no snippets.
void BM_RawEngineQuery(benchmark::State& state) {
  auto& fixture = query_fixture();
  Xapian::Database database((fixture.dir.path / "g1").string());
  const std::string term = std::string(index::schema::prefix(index::schema::Field::kTitle)) + "budget";
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Xapian::Enquire enquire(database);
    enquire.set_query(Xapian::Query(term));
    auto matches = enquire.get_mset(0, 40);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(matches);
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_RawEngineQuery)->Unit(benchmark::kMicrosecond);

// A workbook of one sheet with 20,000 rows of five cells, inline strings and numbers.
std::string large_workbook() {
  std::string sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (int r = 1; r <= 20'000; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 5; ++c) {
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
      if (c % 2 == 0)
        sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + std::string(kWords[(r + c) % 12]) + "</t></is></c>";
      else
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(r * c) + "</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  zip_source_keep(source);
  for (const auto& [name, text] : entries) {
    zip_source_t* file = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_file_add(archive, name.c_str(), file, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  zip_source_open(source);
  zip_source_seek(source, 0, SEEK_END);
  const auto size = zip_source_tell(source);
  zip_source_seek(source, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(source, bytes.data(), size);
  zip_source_close(source);
  zip_source_free(source);
  return bytes;
}

void BM_ExtractLargeSpreadsheet(benchmark::State& state) {
  const std::string workbook = large_workbook();
  for (auto _ : state) {
    auto text = extract::extract_text("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", workbook);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(workbook.size()));
}
BENCHMARK(BM_ExtractLargeSpreadsheet)->Unit(benchmark::kMillisecond);

}  // namespace
