// The Local organisation's start and its bridge: the time from nothing to the first answer, on an
// empty and on a populated data directory, and read requests' round trips through the bridge (a
// small read, the caller's own view, and a page of 100 spaces), and a 100 MB download through it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

#include "ruk/api/http/router.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/local/local_organisation.hpp"
#include "ruk/shell/local_bridge.hpp"
#include "ruk/shell/local_state.hpp"
#include "ruk/shell/secret_store.hpp"

namespace {

using namespace ruk;

class NoSecrets final : public shell::SecretStore {
 public:
  Result<std::optional<std::string>, std::string> get_secret(std::string_view) override {
    return std::optional<std::string>();
  }
  Result<void, std::string> set_secret(std::string_view, std::string_view) override { return {}; }
  Result<void, std::string> delete_secret(std::string_view) override { return {}; }
};

// Counts a request's answer to its end.
class AwaitedSink final : public shell::ResponseSink {
 public:
  Result<void, std::string> send_message(std::string json) override {
    if (json.starts_with(R"({"event":"head")")) return {};
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    finished_.notify_all();
    return {};
  }
  Result<void, std::string> send_chunk(std::string) override { return {}; }
  void wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_; });
    done_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
};

std::filesystem::path fresh_dir() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("ruk-bench-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

std::shared_ptr<shell::LocalState> shell_state(const std::filesystem::path& dir) {
  local::LocalStartOptions options;
  options.env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "USER") return std::string("bench");
    return std::nullopt;
  };
  return std::make_shared<shell::LocalState>(shell::local_paths(dir / "local", dir), std::make_shared<NoSecrets>(),
                                             std::move(options));
}

// One request through a fresh state: the start, then the first answer.
void first_answer(const std::filesystem::path& dir) {
  auto state = shell_state(dir);
  shell::LocalBridge bridge(*state);
  auto sink = std::make_shared<AwaitedSink>();
  auto id = bridge.request({"GET", "/v1/nothing", {}, false}, sink);
  if (!id) std::abort();
  sink->wait();
}

// A data directory that an earlier run filled: file versions with their blobs, and finished jobs.
void populate(const std::filesystem::path& dir) {
  auto org = local::open_local_organisation([&] {
    local::LocalStartOptions options;
    options.data_dir = dir / "local";
    options.env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    return options;
  }());
  if (!org) std::abort();
  const auto& stores = (*org)->services()->core.stores;
  auto& blobs = *(*org)->services()->core.files.blobs;
  const std::string org_id = (*org)->owner().organisation_id;
  for (int i = 0; i < 2000; ++i) {
    store::FileVersionRecord version;
    version.organisation_id = org_id;
    version.file_id = "f" + std::to_string(i);
    version.version = 1;
    version.id = "v1";
    version.object_key = "orgs/" + org_id + "/files/" + version.file_id + "/v1";
    auto body = blob::stream_of_chunks({std::string(1024, 'x')});
    (void)blobs.put_blob(version.object_key, *body, std::nullopt);
    (void)stores.file_store->apply_file_change(std::vector<store::FileChange>{store::file_change::PutVersion{version}},
                                                {});
  }
}

void BM_ColdStartEmpty(benchmark::State& bench) {
  for (auto _ : bench) {
    bench.PauseTiming();
    const auto dir = fresh_dir();
    bench.ResumeTiming();
    first_answer(dir);
    bench.PauseTiming();
    std::filesystem::remove_all(dir);
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_ColdStartEmpty)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ColdStartPopulated(benchmark::State& bench) {
  const auto dir = fresh_dir();
  populate(dir);
  for (auto _ : bench) first_answer(dir);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ColdStartPopulated)->Unit(benchmark::kMillisecond)->Iterations(10);

// Round trips of one read request through the bridge, with their p50 and p99 in microseconds.
// `prepare` fills the organisation and answers the path to read.
template <class Prepare>
void bridge_round_trips(benchmark::State& bench, Prepare prepare) {
  const auto dir = fresh_dir();
  {
    auto state = shell_state(dir);
    auto started = state->ensure_local_started();
    if (!started) std::abort();
    const std::string path = prepare(**started);
    shell::LocalBridge bridge(*state);
    auto sink = std::make_shared<AwaitedSink>();
    std::vector<double> micros;
    for (auto _ : bench) {
      const auto start = std::chrono::steady_clock::now();
      (void)bridge.request({"GET", path, {}, false}, sink);
      sink->wait();
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
      bench.counters["p50_us"] = micros[micros.size() / 2];
      bench.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
  }
  std::filesystem::remove_all(dir);
}

// A read route that authenticates the owner's session and answers from the handler.
void BM_BridgeRoundTrip(benchmark::State& bench) {
  bridge_round_trips(bench, [](local::LocalOrganisation& organisation) {
    return "/v1/organisations/" + organisation.owner().organisation_id + "/ai-settings";
  });
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond);

// The caller's own view: the person, the organisation, sign-in and features.
void BM_GetMe(benchmark::State& bench) {
  bridge_round_trips(bench, [](local::LocalOrganisation&) { return std::string("/v1/me"); });
}
BENCHMARK(BM_GetMe)->Unit(benchmark::kMicrosecond);

// The first page of an organisation with 100 spaces besides its default one.
void BM_ListSpaces(benchmark::State& bench) {
  bridge_round_trips(bench, [](local::LocalOrganisation& organisation) {
    const std::string spaces = "/v1/organisations/" + organisation.owner().organisation_id + "/spaces";
    const std::string authorization = organisation.cached_session().authorization;
    for (int i = 0; i < 100; ++i) {
      api::Request request;
      request.method = "POST";
      request.target = spaces;
      request.headers.add("authorization", authorization);
      request.headers.add("origin", "ruk://localhost");
      request.headers.add("content-type", "application/json");
      request.body = api::Body(R"({"name":"Space )" + std::to_string(i) + R"("})");
      if (organisation.router().handle(std::move(request)).status != 201) std::abort();
    }
    return spaces + "?limit=100";
  });
}
BENCHMARK(BM_ListSpaces)->Unit(benchmark::kMicrosecond);


// The same read request straight into the router, for the share of the round trip the bridge adds.
void BM_RouterDirect(benchmark::State& bench) {
  const auto dir = fresh_dir();
  {
    auto state = shell_state(dir);
    auto started = state->ensure_local_started();
    if (!started) std::abort();
    auto& organisation = **started;
    const std::string path = "/v1/organisations/" + organisation.owner().organisation_id + "/ai-settings";
    const std::string authorization = organisation.cached_session().authorization;
    for (auto _ : bench) {
      api::Request request;
      request.target = path;
      request.headers.add("authorization", authorization);
      request.headers.add("origin", "ruk://localhost");
      auto response = organisation.router().handle(std::move(request));
      benchmark::DoNotOptimize(response.status);
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RouterDirect)->Unit(benchmark::kMicrosecond);

// Counts the bytes of a streamed answer and waits for its end.
class CountingSink final : public shell::ResponseSink {
 public:
  Result<void, std::string> send_message(std::string json) override {
    std::lock_guard lock(mutex_);
    if (json.starts_with(R"({"event":"head")")) {
      head_ = std::move(json);
      return {};
    }
    done_ = true;
    finished_.notify_all();
    return {};
  }
  Result<void, std::string> send_chunk(std::string chunk) override {
    std::lock_guard lock(mutex_);
    bytes_ += chunk.size();
    if (sample_.empty()) sample_ = chunk.substr(0, 200);
    return {};
  }
  // The head of the last answer and the start of its body, for a report of a failure.
  std::string last_answer() {
    std::lock_guard lock(mutex_);
    return head_ + " " + sample_;
  }
  // The bytes of the answer, once it has ended.
  std::size_t wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_; });
    done_ = false;
    return std::exchange(bytes_, 0);
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::size_t bytes_ = 0;
  std::string head_;
  std::string sample_;
};

// Stops the run with the reason on the error stream.
[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

// A 100 MB file of the default space, uploaded once, downloaded whole through the bridge.
void BM_Download100MB(benchmark::State& bench) {
  constexpr std::size_t kSize = 100 * 1000 * 1000;
  const auto dir = fresh_dir();
  {
    auto state = shell_state(dir);
    auto started = state->ensure_local_started();
    if (!started) give_up("the Local organisation did not start");
    auto& organisation = **started;
    const std::string space = "/v1/organisations/" + organisation.owner().organisation_id + "/spaces/" +
                              organisation.owner().default_space_id;
    api::Request upload;
    upload.method = "POST";
    upload.target = space + "/files?name=big.bin";
    upload.headers.add("authorization", organisation.cached_session().authorization);
    upload.headers.add("origin", "ruk://localhost");
    upload.headers.add("content-type", "application/octet-stream");
    upload.headers.add("content-length", std::to_string(kSize));
    upload.body = api::Body(std::string(kSize, 'x'));
    auto uploaded = organisation.router().handle(std::move(upload));
    if (uploaded.status != 201) give_up("the upload was refused: " + uploaded.body.bytes().substr(0, 300));
    // The answer's first member is the file's id.
    const std::string_view answer = uploaded.body.bytes();
    constexpr std::string_view kIdLead = R"({"id":")";
    if (!answer.starts_with(kIdLead)) give_up("the upload answered no id first");
    const auto id_end = answer.find('"', kIdLead.size());
    const std::string file = space + "/files/" + std::string(answer.substr(kIdLead.size(), id_end - kIdLead.size()));
    // The content is served once the malware scan has passed it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      api::Request look;
      look.target = file;
      look.headers.add("authorization", organisation.cached_session().authorization);
      look.headers.add("origin", "ruk://localhost");
      auto seen = organisation.router().handle(std::move(look));
      const std::string& view = seen.body.bytes();
      if (view.find(R"("scan_status":"scanning")") == std::string::npos) break;
      if (std::chrono::steady_clock::now() > deadline) give_up("the scan did not finish: " + view.substr(0, 300));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string path = file + "/content";
    shell::LocalBridge bridge(*state);
    auto sink = std::make_shared<CountingSink>();
    for (auto _ : bench) {
      (void)bridge.request({"GET", path, {}, false}, sink);
      if (const auto got = sink->wait(); got != kSize) {
        give_up("the download brought " + std::to_string(got) + " bytes: " + sink->last_answer());
      }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * kSize));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Download100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
