#include "ruk/core/agent/messages_client.hpp"

#include <curl/curl.h>
#include <string.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "ruk/base/runtime/timer.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/canonical_json.hpp"

namespace ruk::agent {

std::string_view endpoint_name(ModelEndpoint endpoint) {
  switch (endpoint) {
    case ModelEndpoint::kGeminiApi: return "Gemini API";
    case ModelEndpoint::kVertexAi: return "Vertex AI";
    case ModelEndpoint::kOpenAiApi: return "OpenAI API";
    case ModelEndpoint::kOpenAiApiEu: return "OpenAI API (EU)";
    case ModelEndpoint::kAzureOpenAi: return "Azure OpenAI";
    case ModelEndpoint::kMistralApi: return "Mistral API";
    case ModelEndpoint::kDeepSeekApi: return "DeepSeek API";
  }
  return "another provider's API";
}

ModelError foreign_endpoint_error(ModelEndpoint endpoint) {
  return ModelError::unavailable(
      fmt::format("a model call for the {} can't go to Claude's endpoints", endpoint_name(endpoint)));
}

RetrySleeper real_sleeper() {
  return [](std::chrono::nanoseconds delay, std::stop_token stop) { return sleep_for(delay, std::move(stop)); };
}

std::vector<std::pair<std::string, std::string>> messages_request_headers(std::string_view api_key,
                                                                          const std::vector<std::string>& betas) {
  std::vector<std::pair<std::string, std::string>> headers{
      {"x-api-key", std::string(api_key)},
      {"anthropic-version", "2023-06-01"},
      {"content-type", "application/json"},
      {"accept", "text/event-stream"},
  };
  if (!betas.empty()) {
    std::string joined;
    for (const auto& beta : betas) {
      if (!joined.empty()) joined.push_back(',');
      joined += beta;
    }
    headers.emplace_back("anthropic-beta", std::move(joined));
  }
  return headers;
}

// The DNS and TLS session caches of every call of a client. Connections are not shared: libcurl
// does not support sharing them between threads.
struct MessagesClient::Shared {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Shared() {
    handle = curl_share_init();
    if (!handle) return;
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Shared() {
    if (handle) curl_share_cleanup(handle);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

namespace {

bool fits_header_value(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u != '\t' && (u < 32 || u > 126)) return false;
  }
  return true;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Failures of sending that another attempt may get past.
bool is_connect_or_timeout(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
         code == CURLE_OPERATION_TIMEDOUT;
}

// One HTTP exchange, driven on the caller's thread through a multi handle of its own. Used by one
// thread at a time; the stop callback only wakes its poll.
class Transfer {
 public:
  enum class Head : std::uint8_t { kReady, kFailed, kStopped };

  ~Transfer() {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    // curl keeps its own copies of the header lines: the key is wiped from them too.
    for (curl_slist* node = headers_; node; node = node->next) explicit_bzero(node->data, strlen(node->data));
    curl_slist_free_all(headers_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  static std::unique_ptr<Transfer> start(CURLSH* share, const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& body, const ProviderHttpSettings& http) {
    auto t = std::unique_ptr<Transfer>(new Transfer());
    t->easy_ = curl_easy_init();
    t->multi_ = curl_multi_init();
    if (!t->easy_ || !t->multi_) return nullptr;
    for (const auto& [name, value] : headers) {
      std::string line = name + ": " + value;
      t->headers_ = curl_slist_append(t->headers_, line.c_str());
      explicit_bzero(line.data(), line.size());
    }
    // No "Expect: 100-continue" round trip before large bodies.
    t->headers_ = curl_slist_append(t->headers_, "Expect:");
    CURL* e = t->easy_;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers_);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // The transfer keeps its own copy: an answer may come (and outlive the call) before curl has
    // sent the whole body.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(http.connect_timeout.count() * 1000));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(http.read_timeout.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text_.data());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    if (share) curl_easy_setopt(e, CURLOPT_SHARE, share);
    if (curl_multi_add_handle(t->multi_, e) != CURLM_OK) return nullptr;
    return t;
  }

  Head await_head(std::stop_token stop) {
    if (!pump(stop, [&] { return head_done_; })) return Head::kStopped;
    return head_done_ ? Head::kReady : Head::kFailed;
  }

  // The rest of the body, or none when `stop` fired.
  std::optional<std::string> read_rest(std::stop_token stop) {
    if (!pump(stop, [] { return false; })) return std::nullopt;
    return std::move(pending_);
  }

  Result<std::optional<std::string>, std::string> next_chunk(std::stop_token stop) {
    if (pending_.empty() && !finished_) {
      if (!pump(stop, [&] { return !pending_.empty(); })) return std::optional<std::string>{};
    }
    if (!pending_.empty()) return std::optional<std::string>(std::exchange(pending_, {}));
    if (result_ != CURLE_OK && !failure_reported_) {
      failure_reported_ = true;
      return fail(failure_text());
    }
    return std::optional<std::string>{};
  }

  [[nodiscard]] long status() const { return status_; }
  [[nodiscard]] CURLcode result() const { return result_; }
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers_seen_) {
      if (iequals(key, name)) return value;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::string failure_text() const {
    if (error_text_[0] != '\0') return std::string(error_text_.data());
    return curl_easy_strerror(result_);
  }

 private:
  Transfer() { error_text_[0] = '\0'; }

  // Drives the exchange until `ready` holds or it ends (true), or until `stop` fires (false).
  template <class Ready>
  bool pump(std::stop_token& stop, Ready ready) {
    if (ready() || finished_) return true;
    stop_ = &stop;
    std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi_); });
    bool answered = true;
    while (true) {
      int running = 0;
      const CURLMcode code = curl_multi_perform(multi_, &running);
      collect_finished();
      if (code != CURLM_OK && !finished_) {
        finished_ = true;
        result_ = CURLE_SEND_ERROR;
        std::snprintf(error_text_.data(), error_text_.size(), "%s", curl_multi_strerror(code));
      }
      if (ready() || finished_) break;
      if (stop.stop_requested()) {
        answered = false;
        break;
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    stop_ = nullptr;
    if (!answered || (finished_ && result_ == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested())) return false;
    return true;
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->pending_.append(data, size * count);
    return size * count;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t->headers_seen_.clear();
      return size * count;
    }
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) {
        t->status_ = status;
        t->head_done_ = true;
      }
      return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      t->headers_seen_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    return (t->stop_ && t->stop_->stop_requested()) ? 1 : 0;
  }

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  std::stop_token* stop_ = nullptr;  // the token of the pump in progress, read by the progress callback
  std::vector<std::pair<std::string, std::string>> headers_seen_;
  std::string pending_;
  long status_ = 0;
  bool head_done_ = false;
  bool finished_ = false;
  bool failure_reported_ = false;
  CURLcode result_ = CURLE_OK;
};

// The body of an accepted answer; owns the transfer (and with it the connection) and keeps the
// caches its handle uses alive.
class TransferBody final : public ResponseBody {
 public:
  TransferBody(std::unique_ptr<Transfer> transfer, std::shared_ptr<void> cache)
      : transfer_(std::move(transfer)), cache_(std::move(cache)) {}
  ~TransferBody() override { transfer_.reset(); }

  Result<std::optional<std::string>, std::string> next_chunk(std::stop_token stop) override {
    return transfer_->next_chunk(std::move(stop));
  }

 private:
  std::unique_ptr<Transfer> transfer_;
  std::shared_ptr<void> cache_;
};

void ensure_curl_initialised() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)code;
}

}  // namespace

MessagesClient::MessagesClient(std::string api_key, std::string base_url, ProviderHttpSettings http,
                               RetrySleeper sleeper)
    : api_key_(std::move(api_key)), base_url_(std::move(base_url)), http_(http), sleeper_(std::move(sleeper)) {
  ensure_curl_initialised();
  while (base_url_.ends_with('/')) base_url_.pop_back();
  shared_ = std::make_shared<Shared>();
}

// The key does not outlive the client in memory.
MessagesClient::~MessagesClient() { explicit_bzero(api_key_.data(), api_key_.size()); }

Result<std::unique_ptr<ProviderEventStream>, ModelError> MessagesClient::stream_messages(const ModelRequest& request,
                                                                                        std::stop_token stop) {
  if (request.endpoint) return fail(foreign_endpoint_error(*request.endpoint));
  if (!fits_header_value(api_key_))
    return fail(ModelError::unavailable("the model provider key can't be sent in a request header"));

  const std::string url = base_url_ + "/v1/messages";
  const std::string body = write_sorted(request.body);
  const auto headers = messages_request_headers(api_key_, request.betas);
  const ModelError stopped = ModelError::network("the call was stopped");

  std::uint32_t attempts = 0;
  while (true) {
    std::optional<std::chrono::nanoseconds> retry_after;
    auto transfer = Transfer::start(shared_->handle, url, headers, body, http_);
    if (!transfer) return fail(ModelError::network("the HTTP client could not be set up"));

    const Transfer::Head head = transfer->await_head(stop);
    if (head == Transfer::Head::kStopped) return fail(stopped);
    bool retry = false;
    if (head == Transfer::Head::kFailed) {
      if (!is_connect_or_timeout(transfer->result()) || attempts >= 2)
        return fail(ModelError::network(transfer->failure_text()));
      retry = true;
    } else {
      const auto status = static_cast<std::uint16_t>(transfer->status());
      if (status >= 200 && status <= 299) {
        return std::make_unique<ProviderEventStream>(std::make_unique<TransferBody>(std::move(transfer), shared_));
      }
      if (auto value = transfer->header("retry-after")) retry_after = retry_after_delay(*value);
      const std::optional<std::string> amzn_type = transfer->header("x-amzn-errortype");
      auto rest = transfer->read_rest(stop);
      if (!rest && stop.stop_requested()) return fail(stopped);
      const std::string text = (rest && transfer->result() == CURLE_OK) ? lossy_utf8(*rest) : std::string();
      ModelError error = model_error_from_response(status, text);
      const bool transient = status == 408 || status == 429 || status >= 500;
      if (transient && error.kind != ModelError::Kind::kSpendLimit && attempts < 2) {
        retry = true;
      } else if (is_fatal_model_error_code(provider_error_code(error))) {
        std::optional<std::string_view> amzn;
        if (amzn_type) amzn = *amzn_type;
        return fail(detailed_model_error(error, status, amzn, text));
      } else {
        return fail(std::move(error));
      }
    }
    if (retry) {
      transfer.reset();
      ++attempts;
      const auto delay = retry_after.value_or(std::chrono::milliseconds(500 * (1 << attempts)));
      if (!sleeper_(delay, stop)) return fail(stopped);
    }
  }
}

Result<std::shared_ptr<MessagesClient>, std::string> make_messages_client(std::string api_key, std::string base_url) {
  if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    return fail(std::string("http client: ") + curl_easy_strerror(code));
  return std::make_shared<MessagesClient>(std::move(api_key), std::move(base_url));
}

}  // namespace ruk::agent
