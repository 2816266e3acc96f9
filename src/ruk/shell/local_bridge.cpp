#include "ruk/shell/local_bridge.hpp"

#include <boost/json.hpp>

#include <charconv>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/base/json.hpp"
#include "ruk/shell/bridge_server.hpp"
#include "ruk/shell/local_state.hpp"

namespace ruk::shell {

namespace {

constexpr std::string_view kNoLongerTakesABody = "the request no longer takes a body";

bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_tchar);
}

bool is_uri_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F;
  });
}

// The HTTP layer's description of the first problem of the request, if any.
std::optional<std::string> invalid_http(const LocalRequest& request) {
  if (!is_token(request.method)) return "invalid HTTP method";
  if (!is_uri_text(request.path)) return "invalid uri character";
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return "invalid HTTP header name";
    if (!api::is_valid_header_value(value)) return "failed to parse header value";
  }
  return std::nullopt;
}

std::string event_message(std::string_view event) {
  boost::json::object o;
  o["event"] = event;
  return json::write(o);
}

std::string error_message(std::string_view message) {
  boost::json::object o;
  o["event"] = "error";
  o["message"] = message;
  return json::write(o);
}

// The answers of the serving task, as a sequence of sends; the first failure ends it.
class ServingTask {
 public:
  ServingTask(api::Request request, std::shared_ptr<BridgeServer> server, std::shared_ptr<ResponseSink> sink,
              std::stop_source cancel, PendingRequests* pending, std::uint32_t id)
      : request_(std::move(request)),
        server_(std::move(server)),
        sink_(std::move(sink)),
        cancel_(std::move(cancel)),
        pending_(pending),
        id_(id) {}

  void run() {
    // A cancel from the front end stops the work the request started; the router's own time-out
    // stops that work too, but is not a cancel of the bridge (its answer is still sent).
    std::stop_source work = request_.cancellation;
    std::stop_callback forward(cancel_.get_token(), [work]() mutable { work.request_stop(); });
    auto streamed = answer();
    if (!streamed && !cancel_.stop_requested()) (void)sink_->send_message(error_message(streamed.error()));
    pending_->remove(id_, cancel_);
  }

 private:
  [[nodiscard]] api::Response call_server() {
    if (is_private_path(request_.method, request_.path()))
      return api::error_body_response(api::new_api_error(404, "not_found", "route not found"));
    auto authorization = server_->authorization(now());
    if (!authorization) return api::error_body_response(authorization.error());
    request_.headers.remove("cookie");
    request_.headers.set("authorization", std::move(*authorization));
    request_.headers.set("origin", server_->web_view_origin());
    return server_->handle(std::move(request_));
  }

  // Sends the answer; an error is the text of the error message to send last.
  [[nodiscard]] Result<void, std::string> answer() {
    api::Response response = call_server();
    if (cancel_.stop_requested()) return {};
    RUK_CHECK(sink_->send_message(head_message(response)));
    if (!response.body.is_stream()) {
      if (cancel_.stop_requested()) return {};
      RUK_CHECK(send_pieces(std::move(response.body.bytes())));
    } else {
      const auto stream = response.body.stream();
      for (;;) {
        if (cancel_.stop_requested()) return {};
        auto data = stream->next();
        if (!data) return fail(std::move(data.error()));
        if (!*data) break;
        RUK_CHECK(send_pieces(std::move(**data)));
      }
    }
    return sink_->send_message(event_message("end"));
  }

  [[nodiscard]] Result<void, std::string> send_pieces(std::string data) {
    if (data.size() <= kMaxChunk) {
      if (data.empty()) return {};
      return sink_->send_chunk(std::move(data));
    }
    for (std::size_t at = 0; at < data.size(); at += kMaxChunk) RUK_CHECK(sink_->send_chunk(data.substr(at, kMaxChunk)));
    return {};
  }

  api::Request request_;
  std::shared_ptr<BridgeServer> server_;
  std::shared_ptr<ResponseSink> sink_;
  std::stop_source cancel_;
  PendingRequests* pending_;
  std::uint32_t id_;
};

}  // namespace

bool is_private_path(std::string_view method, std::string_view path) {
  if (method == "GET" && path == "/v1/auth/info") return false;
  return path.starts_with("/v1/auth/") || path.starts_with("/v1/public/");
}

std::optional<std::uint32_t> parse_request_id(std::string_view text) {
  if (!api::is_visible_ascii(text)) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::string head_message(const api::Response& response) {
  boost::json::array headers;
  std::vector<std::string_view> names;
  for (const auto& [name, value] : response.headers.entries())
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  for (auto name : names) {
    for (auto value : response.headers.get_all(name)) {
      if (!api::is_visible_ascii(value)) continue;
      headers.push_back(boost::json::array{boost::json::string(name), boost::json::string(value)});
    }
  }
  boost::json::object o;
  o["event"] = "head";
  o["headers"] = std::move(headers);
  o["status"] = response.status;
  return json::write(o);
}

LocalBridge::LocalBridge(LocalState& local)
    : local_(&local), server_([&local]() -> Result<std::shared_ptr<BridgeServer>, std::string> {
        return organisation_server(RUK_TRY(local.ensure_local_started()));
      }) {}

Result<std::uint32_t, std::string> LocalBridge::request(LocalRequest request, std::shared_ptr<ResponseSink> sink) {
  if (request.path.size() < 4 || !request.path.starts_with("/v1/")) {
    std::string quoted;
    json::write_string(quoted, request.path);
    return fail(quoted + " is not an API path");
  }
  auto server = RUK_TRY(server_());
  if (auto invalid = invalid_http(request)) return fail(std::move(*invalid));

  api::Request http;
  http.method = std::move(request.method);
  http.target = std::move(request.path);
  for (auto& [name, value] : request.headers) http.headers.add(name, std::move(value));
  std::stop_source cancel;
  std::unique_ptr<UploadSender> upload;
  if (request.body) {
    auto made = make_upload(cancel.get_token());
    upload = std::move(made.sender);
    http.body = std::move(made.body);
  }

  const std::uint32_t id = local_->take_request_id();
  PendingRequests& pending = local_->pending();
  pending.insert(id, cancel, std::move(upload));
  auto task = std::make_shared<ServingTask>(std::move(http), std::move(server), std::move(sink), cancel, &pending, id);
  if (!local_->executor().post([task] { task->run(); })) {
    pending.remove(id, cancel);
    return fail(std::string("the bridge is shutting down"));
  }
  return id;
}

Result<void, std::string> LocalBridge::body(std::optional<std::string_view> request_id, std::string chunk) {
  const auto id = request_id ? parse_request_id(*request_id) : std::nullopt;
  if (!id) return fail(std::string("the request id is missing"));
  auto sender = local_->pending().upload_sender(*id);
  if (!sender || !sender->send(std::move(chunk))) return fail(std::string(kNoLongerTakesABody));
  return {};
}

void LocalBridge::end(std::uint32_t id) { local_->pending().end_upload(id); }

void LocalBridge::cancel(std::uint32_t id) { local_->pending().cancel(id); }

}  // namespace ruk::shell
