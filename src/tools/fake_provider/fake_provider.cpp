#include "fake_provider.hpp"

#include <httplib.h>

#include <cctype>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"

namespace ruk::fake_provider {

namespace bj = boost::json;

std::string RecordedRequest::header(std::string_view name) const {
  const auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return {};
}

namespace events {

std::string frame(std::string_view event, const bj::object& data) {
  return "event: " + std::string(event) + "\ndata: " + json::write(data) + "\n\n";
}

std::string message_start(std::string_view model) {
  return frame("message_start",
               {{"type", "message_start"},
                {"message",
                 {{"id", "msg_fake"},
                  {"type", "message"},
                  {"role", "assistant"},
                  {"model", model},
                  {"content", bj::array{}},
                  {"stop_reason", nullptr},
                  {"usage", {{"input_tokens", 10}, {"output_tokens", 1}}}}}});
}

std::string block_start(std::size_t index, const bj::object& block) {
  return frame("content_block_start", {{"type", "content_block_start"}, {"index", index}, {"content_block", block}});
}
std::string text_start(std::size_t index) { return block_start(index, {{"type", "text"}, {"text", ""}}); }
std::string thinking_start(std::size_t index) {
  return block_start(index, {{"type", "thinking"}, {"thinking", ""}, {"signature", ""}});
}
std::string tool_use_start(std::size_t index, std::string_view id, std::string_view name) {
  return block_start(index, {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", bj::object{}}});
}
std::string compaction_start(std::size_t index) { return block_start(index, {{"type", "compaction"}}); }

namespace {
std::string delta(std::size_t index, const bj::object& body) {
  return frame("content_block_delta", {{"type", "content_block_delta"}, {"index", index}, {"delta", body}});
}
}  // namespace

std::string text_delta(std::size_t index, std::string_view text) {
  return delta(index, {{"type", "text_delta"}, {"text", text}});
}
std::string thinking_delta(std::size_t index, std::string_view thinking) {
  return delta(index, {{"type", "thinking_delta"}, {"thinking", thinking}});
}
std::string input_json_delta(std::size_t index, std::string_view partial_json) {
  return delta(index, {{"type", "input_json_delta"}, {"partial_json", partial_json}});
}
std::string compaction_delta(std::size_t index, std::string_view content) {
  return delta(index, {{"type", "compaction_delta"}, {"content", content}});
}
std::string block_stop(std::size_t index) {
  return frame("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
}
std::string message_delta(std::string_view stop_reason) {
  return frame("message_delta", {{"type", "message_delta"},
                                 {"delta", {{"stop_reason", stop_reason}, {"stop_sequence", nullptr}}},
                                 {"usage", {{"output_tokens", 5}}}});
}
std::string message_stop() { return frame("message_stop", {{"type", "message_stop"}}); }
std::string ping() { return frame("ping", {{"type", "ping"}}); }
std::string error(std::string_view type, std::string_view message) {
  return frame("error", {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
}

}  // namespace events

Reply stream_of(std::vector<std::string> frames) {
  Reply reply;
  reply.chunks = std::move(frames);
  return reply;
}

Reply text_reply(const std::vector<std::string>& pieces, std::string_view stop_reason) {
  std::vector<std::string> frames{events::message_start(), events::text_start(0)};
  for (const auto& piece : pieces) frames.push_back(events::text_delta(0, piece));
  frames.push_back(events::block_stop(0));
  frames.push_back(events::message_delta(stop_reason));
  frames.push_back(events::message_stop());
  return stream_of(std::move(frames));
}

Reply text_reply(std::string_view text, std::string_view stop_reason) {
  return text_reply(std::vector<std::string>{std::string(text)}, stop_reason);
}

Reply tool_use_reply(std::string_view id, std::string_view name, std::string_view input_json,
                     std::string_view lead_text) {
  std::vector<std::string> frames{events::message_start()};
  std::size_t index = 0;
  if (!lead_text.empty()) {
    frames.push_back(events::text_start(index));
    frames.push_back(events::text_delta(index, lead_text));
    frames.push_back(events::block_stop(index));
    ++index;
  }
  frames.push_back(events::tool_use_start(index, id, name));
  frames.push_back(events::input_json_delta(index, input_json));
  frames.push_back(events::block_stop(index));
  frames.push_back(events::message_delta("tool_use"));
  frames.push_back(events::message_stop());
  return stream_of(std::move(frames));
}

Reply error_reply(int status, std::string_view type, std::string_view message,
                  std::vector<std::pair<std::string, std::string>> headers) {
  Reply reply;
  reply.status = status;
  reply.headers = std::move(headers);
  reply.content_type = "application/json";
  reply.chunks.push_back(json::write(bj::object{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}));
  return reply;
}

FakeProvider::FakeProvider(int port) : server_(std::make_unique<httplib::Server>()) {
  server_->Post("/v1/messages", [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded{req.method, req.path, {}, req.body};
    for (const auto& [key, value] : req.headers) recorded.headers.emplace_back(key, value);
    std::optional<Reply> reply;
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
      if (!script_.empty()) {
        reply = std::move(script_.front());
        script_.pop_front();
      }
      responder = responder_;
    }
    changed_.notify_all();
    if (!reply && responder) reply = responder(recorded);
    if (!reply) reply = error_reply(500, "api_error", "nothing was scripted for this request");
    answer(recorded, std::move(*reply), &res);
  });
  server_->Get("/v1/models", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("x-api-key").empty()) {
      res.status = 401;
      res.set_content(R"({"type":"error","error":{"type":"authentication_error","message":"no key"}})",
                      "application/json");
      return;
    }
    res.set_content(R"({"data":[],"has_more":false})", "application/json");
  });
  const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  base_url_ = "http://127.0.0.1:" + std::to_string(bound);
  if (bound < 0) return;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it before anyone can stop us.
  while (!server_->is_running()) std::this_thread::yield();
}

FakeProvider::~FakeProvider() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeProvider::answer(const RecordedRequest&, Reply reply, void* response) {
  auto& res = *static_cast<httplib::Response*>(response);
  res.status = reply.status;
  for (const auto& [key, value] : reply.headers) res.set_header(key, value);
  if (reply.status < 200 || reply.status > 299 || (!reply.hold_after && !reply.cut && reply.chunks.size() == 1 &&
                                                   reply.content_type != "text/event-stream")) {
    std::string body;
    for (const auto& chunk : reply.chunks) body += chunk;
    res.set_content(body, reply.content_type);
    return;
  }
  auto shared = std::make_shared<Reply>(std::move(reply));
  res.set_chunked_content_provider(shared->content_type, [this, shared](std::size_t, httplib::DataSink& sink) {
    for (std::size_t i = 0; i < shared->chunks.size(); ++i) {
      if (shared->hold_after && *shared->hold_after == i) {
        std::unique_lock lock(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || stopping_; });
        --holding_;
        if (stopping_) return false;
      }
      const std::string& chunk = shared->chunks[i];
      if (!sink.write(chunk.data(), chunk.size())) return false;
    }
    if (shared->hold_after && *shared->hold_after >= shared->chunks.size()) {
      std::unique_lock lock(mutex_);
      ++holding_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ || stopping_; });
      --holding_;
    }
    if (shared->cut) return false;
    sink.done();
    return true;
  });
}

void FakeProvider::script(Reply reply) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(reply));
}

void FakeProvider::set_responder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeProvider::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool FakeProvider::wait_until_held(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return holding_ > 0; });
}

void FakeProvider::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

}  // namespace ruk::fake_provider
