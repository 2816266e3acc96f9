#include "ruk/core/agent/provider_event_stream.hpp"

#include "ruk/base/unicode_text.hpp"

namespace ruk::agent {

void SseDecoder::feed(std::string_view chunk, std::vector<std::string>& events) {
  buffer_.append(chunk);
  std::size_t start = 0;
  // Only the new bytes can hold a line feed: the buffer held none before.
  std::size_t search = buffer_.size() - chunk.size();
  while (true) {
    const std::size_t lf = buffer_.find('\n', search);
    if (lf == std::string::npos) break;
    std::string_view line(buffer_.data() + start, lf - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    take_line(line, events);
    start = lf + 1;
    search = start;
  }
  buffer_.erase(0, start);
}

void SseDecoder::take_line(std::string_view line, std::vector<std::string>& events) {
  if (line.empty()) {
    if (has_data_) {
      events.push_back(std::move(data_));
      data_.clear();
      has_data_ = false;
    }
    return;
  }
  if (line.front() == ':') return;
  const std::size_t colon = line.find(':');
  const std::string_view name = line.substr(0, colon);
  if (name != "data") return;
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (has_data_) data_.push_back('\n');
  if (is_valid_utf8(value)) {
    data_.append(value);
  } else {
    data_.append(lossy_utf8(value));
  }
  has_data_ = true;
}

StreamItem stream_item_of(std::string_view data) {
  auto event = parse_stream_event(data);
  if (!event) return fail(ModelError::stream("unparseable event: " + event.error()));
  if (auto* error = std::get_if<ErrorEvent>(&*event)) {
    const ApiErrorBody& body = error->error;
    if (body.type == "overloaded_error") return fail(ModelError::of(ModelError::Kind::kOverloaded));
    if (body.type == "rate_limit_error") return fail(ModelError::of(ModelError::Kind::kRateLimited));
    if (is_billing_limit_error(body.type, body.message))
      return fail(ModelError::of(ModelError::Kind::kSpendLimit, body.message));
    // The provider's words reach people only redacted.
    return fail(ModelError::stream(redact_provider_text(body.type + ": " + body.message)));
  }
  return std::move(*event);
}

std::optional<StreamItem> ProviderEventStream::next(std::stop_token stop) {
  while (ready_.empty()) {
    if (ended_ || stop.stop_requested()) return std::nullopt;
    auto chunk = body_->next_chunk(stop);
    if (!chunk) {
      ready_.push_back(fail(ModelError::stream(std::move(chunk).error())));
      ended_ = true;
      break;
    }
    if (!*chunk) {
      ended_ = true;
      return std::nullopt;
    }
    scratch_.clear();
    decoder_.feed(**chunk, scratch_);
    for (const std::string& data : scratch_) ready_.push_back(stream_item_of(data));
  }
  StreamItem item = std::move(ready_.front());
  ready_.pop_front();
  return item;
}

}  // namespace ruk::agent
