#include "ruk/api/http/compression.hpp"

#include <charconv>
#include <cstring>
#include <optional>

#include <zlib.h>

#include "ruk/api/http/api_error.hpp"

namespace ruk::api {

namespace {

// A weight in thousandths, or nothing when malformed.
std::optional<int> parse_weight(std::string_view text) {
  text = trim_http_whitespace(text);
  if (text.empty()) return std::nullopt;
  if (text[0] == '1') {
    text.remove_prefix(1);
    if (text.empty()) return 1000;
    if (text[0] != '.') return std::nullopt;
    text.remove_prefix(1);
    if (text.size() > 3) return std::nullopt;
    for (char c : text) {
      if (c != '0') return std::nullopt;
    }
    return 1000;
  }
  if (text[0] != '0') return std::nullopt;
  text.remove_prefix(1);
  if (text.empty()) return 0;
  if (text[0] != '.') return std::nullopt;
  text.remove_prefix(1);
  if (text.size() > 3) return std::nullopt;
  int value = 0;
  int scale = 100;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value;
}

std::string_view content_type_of(const Response& response) {
  auto ct = response.headers.get("content-type");
  if (!ct || !is_visible_ascii(*ct)) return {};
  return *ct;
}

class GzipStream final : public BodyStream {
 public:
  explicit GzipStream(std::shared_ptr<BodyStream> inner) : inner_(std::move(inner)) { init_gzip(stream_); }
  ~GzipStream() override { deflateEnd(&stream_); }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  Result<std::optional<std::string>, std::string> next() override {
    while (!finished_) {
      auto chunk = inner_->next();
      if (!chunk) return fail(std::move(chunk).error());
      std::string out;
      if (chunk->has_value()) {
        deflate_into(out, **chunk, Z_NO_FLUSH);
      } else {
        deflate_into(out, {}, Z_FINISH);
        finished_ = true;
      }
      if (!out.empty()) return std::optional<std::string>(std::move(out));
    }
    return std::optional<std::string>();
  }

  static void init_gzip(z_stream& s) {
    std::memset(&s, 0, sizeof s);
    deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    set_gzip_header(s);
  }

  static void set_gzip_header(z_stream& s) {
    // zlib keeps a pointer to the header until the member's header is written.
    static gz_header header = [] {
      gz_header h;
      std::memset(&h, 0, sizeof h);
      h.os = 255;
      return h;
    }();
    deflateSetHeader(&s, &header);
  }

  void deflate_into(std::string& out, std::string_view in, int flush) { deflate_chunk(stream_, out, in, flush); }

  static void deflate_chunk(z_stream& s, std::string& out, std::string_view in, int flush) {
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    char buffer[16384];
    do {
      s.next_out = reinterpret_cast<Bytef*>(buffer);
      s.avail_out = sizeof buffer;
      deflate(&s, flush);
      out.append(buffer, sizeof buffer - s.avail_out);
    } while (s.avail_out == 0 || (flush == Z_FINISH && s.avail_in > 0));
  }

 private:
  std::shared_ptr<BodyStream> inner_;
  z_stream stream_;
  bool finished_ = false;
};

bool vary_lists_accept_encoding(const Headers& headers) {
  for (auto v : headers.get_all("vary")) {
    if (ascii_icontains(v, "accept-encoding")) return true;
  }
  return false;
}

void add_vary(Response& response) {
  if (!vary_lists_accept_encoding(response.headers)) response.headers.add("vary", "accept-encoding");
}

}  // namespace

Encoding negotiate_encoding(const Headers& request_headers) {
  auto values = request_headers.get_all("accept-encoding");
  if (values.empty()) return Encoding::kIdentity;
  std::optional<int> gzip;
  std::optional<int> identity;
  std::optional<int> star;
  for (auto value : values) {
    if (!is_visible_ascii(value)) continue;
    std::size_t start = 0;
    while (start <= value.size()) {
      auto comma = value.find(',', start);
      std::string_view item = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      start = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
      auto semi = item.find(';');
      std::string_view name = trim_http_whitespace(item.substr(0, semi));
      int weight = 1000;
      if (semi != std::string_view::npos) {
        std::string_view param = trim_http_whitespace(item.substr(semi + 1));
        auto eq = param.find('=');
        if (eq == std::string_view::npos || !ascii_iequals(trim_http_whitespace(param.substr(0, eq)), "q")) continue;
        auto w = parse_weight(param.substr(eq + 1));
        if (!w) continue;
        weight = *w;
      }
      if (ascii_iequals(name, "gzip") || ascii_iequals(name, "x-gzip")) {
        gzip = std::max(gzip.value_or(0), weight);
      } else if (ascii_iequals(name, "identity")) {
        identity = weight;
      } else if (name == "*") {
        star = weight;
      }
    }
  }
  if (star) {
    int g = gzip.value_or(*star);
    int i = identity.value_or(*star);
    if (g <= 0 && i <= 0) return Encoding::kNone;
    return g >= i ? Encoding::kGzip : Encoding::kIdentity;
  }
  int g = gzip.value_or(0);
  int i = identity.value_or(0);
  if (g > 0 || i > 0) return g >= i ? Encoding::kGzip : Encoding::kIdentity;
  if (identity && *identity == 0) return Encoding::kNone;
  return Encoding::kIdentity;
}

bool is_worth_compressing(const Response& response) {
  if (response.headers.contains("content-encoding") || response.headers.contains("content-range")) return false;
  std::optional<std::size_t> size = response.body.exact_size();
  if (!size) {
    if (auto cl = response.headers.get("content-length")) {
      std::size_t n = 0;
      auto [ptr, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), n);
      if (ec == std::errc() && ptr == cl->data() + cl->size()) size = n;
    }
  }
  if (size && *size < 32) return false;
  auto ct = content_type_of(response);
  if (ct.starts_with("application/grpc") && !ct.starts_with("application/grpc-web")) return false;
  if (ct.starts_with("image/")) return false;  // SVG included
  if (ct.starts_with("text/event-stream")) return false;
  return true;
}

std::string gzip_bytes(std::string_view bytes) {
  // Setting up a deflate state costs far more than compressing a small body: each thread keeps
  // one and resets it.
  struct ThreadDeflater {
    z_stream stream;
    ThreadDeflater() { GzipStream::init_gzip(stream); }
    ~ThreadDeflater() { deflateEnd(&stream); }
  };
  thread_local ThreadDeflater deflater;
  deflateReset(&deflater.stream);
  GzipStream::set_gzip_header(deflater.stream);
  std::string out;
  out.reserve(bytes.size() / 2 + 32);
  GzipStream::deflate_chunk(deflater.stream, out, bytes, Z_FINISH);
  return out;
}

Stage compression_stage() {
  return [](Request& request, const Next& next) {
    Encoding encoding = negotiate_encoding(request.headers);
    Response response = next(request);
    if (encoding == Encoding::kNone) {
      response.status = 406;
      add_vary(response);
      return response;
    }
    if (!is_worth_compressing(response)) return response;
    add_vary(response);
    if (encoding != Encoding::kGzip) return response;
    response.headers.remove("accept-ranges");
    response.headers.remove("content-length");
    response.headers.set("content-encoding", "gzip");
    if (response.body.is_stream()) {
      response.body = Body::from_stream(std::make_shared<GzipStream>(response.body.stream()));
    } else {
      response.body = Body(gzip_bytes(response.body.bytes()));
    }
    return response;
  };
}

Stage compress_responses_stage() {
  return [](Request& request, const Next& next) {
    if (!request.headers.contains("accept-encoding")) return next(request);
    if (negotiate_encoding(request.headers) == Encoding::kNone) {
      return error_body_response(
          new_api_error(406, "not_acceptable", "none of the accepted content encodings can be served"));
    }
    return next(request);
  };
}

}  // namespace ruk::api
