#include "ruk/core/agent/harness/session_record.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <boost/json.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/blob/byte_stream.hpp"

namespace ruk::harness {
namespace {

namespace bj = boost::json;

constexpr std::array<std::string_view, 5> kKeys = {"session_id", "seen", "prefix", "own", "withdrawn"};

bool read_texts(const bj::value& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  for (const auto& item : v.get_array()) {
    if (!item.is_string()) return false;
    out.emplace_back(item.get_string());
  }
  return true;
}

bool read_member(std::size_t index, const bj::value& v, SessionHeader& header) {
  switch (index) {
    case 0:
      if (!v.is_string()) return false;
      header.session_id = std::string(v.get_string());
      return true;
    case 1:
      if (v.is_uint64()) {
        header.seen = v.get_uint64();
      } else if (v.is_int64() && v.get_int64() >= 0) {
        header.seen = static_cast<std::uint64_t>(v.get_int64());
      } else {
        return false;
      }
      return true;
    case 2:
      if (!v.is_string()) return false;
      header.prefix = std::string(v.get_string());
      return true;
    case 3: return read_texts(v, header.own);
    default: return read_texts(v, header.withdrawn);
  }
}

std::optional<SessionHeader> parse_header(std::string_view line) {
  auto parsed = json::parse(line);  // refuses a key given twice and anything after the value
  if (!parsed) return std::nullopt;
  SessionHeader header;
  if (parsed->is_array()) {
    const auto& items = parsed->get_array();
    if (items.size() < kKeys.size() - 1 || items.size() > kKeys.size()) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!read_member(i, items[i], header)) return std::nullopt;
    return header;
  }
  if (!parsed->is_object()) return std::nullopt;
  const auto& o = parsed->get_object();
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const bj::value* v = o.if_contains(kKeys[i]);
    if (v == nullptr) {
      if (i + 1 < kKeys.size()) return std::nullopt;
      continue;
    }
    if (!read_member(i, *v, header)) return std::nullopt;
  }
  return header;
}

}  // namespace

std::string message_digest(const bj::value& message) { return sha256_hex(json::write(message)); }

std::string prefix_digest(std::span<const bj::value> messages) {
  std::string joined;
  for (const auto& m : messages) joined += message_digest(m);
  return sha256_hex(joined);
}

SessionHeader new_session_header(std::string session_id, std::span<const bj::value> seen,
                                 std::span<const bj::value> produced) {
  SessionHeader header;
  header.session_id = std::move(session_id);
  header.seen = seen.size();
  header.prefix = prefix_digest(seen);
  for (const auto& m : produced) header.own.push_back(message_digest(m));
  return header;
}

std::string header_line(const SessionHeader& header) {
  bj::object o;
  o["session_id"] = header.session_id;
  o["seen"] = header.seen;
  o["prefix"] = header.prefix;
  bj::array own;
  for (const auto& d : header.own) own.emplace_back(d);
  o["own"] = std::move(own);
  if (!header.withdrawn.empty()) {
    bj::array withdrawn;
    for (const auto& d : header.withdrawn) withdrawn.emplace_back(d);
    o["withdrawn"] = std::move(withdrawn);
  }
  return json::write(o);
}

std::optional<StoredSession> parse_session_text(std::string_view text) {
  const auto nl = text.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  auto header = parse_header(text.substr(0, nl));
  if (!header) return std::nullopt;
  const std::string_view body = text.substr(nl + 1);
  // An over-limit record was never meant to be kept: resuming a cut transcript would mislead.
  if (body.size() > kMaxSessionBody) return std::nullopt;
  return StoredSession{std::move(*header), std::string(body)};
}

std::optional<std::vector<bj::value>> resume_check(const SessionHeader& header, std::span<const bj::value> messages) {
  if (messages.size() < header.seen) return std::nullopt;
  if (prefix_digest(messages.first(header.seen)) != header.prefix) return std::nullopt;
  std::vector<std::string> own = header.own;
  std::vector<bj::value> kept;
  for (const auto& m : messages.subspan(header.seen)) {
    const auto digest = message_digest(m);
    if (auto it = std::find(own.begin(), own.end(), digest); it != own.end()) {
      own.erase(it);
      continue;
    }
    kept.push_back(m);
  }
  if (!own.empty()) return std::nullopt;
  return kept;
}

void save_session(blob::BlobStore& blobs, std::string_view key, const std::optional<StoredSession>& session) {
  if (!session || session->body.size() > kMaxSessionBody) {
    if (auto deleted = blobs.delete_blob(key); !deleted) spdlog::warn("dropping the coding agent's session failed");
    return;
  }
  auto body = blob::stream_of_chunks({header_line(session->header) + "\n", session->body});
  if (auto put = blobs.put_blob(key, *body, std::nullopt); !put)
    spdlog::warn("keeping the coding agent's session failed");
}

std::optional<StoredSession> load_session(blob::BlobStore& blobs, std::string_view key) {
  auto read = blobs.get_blob_range(key, std::nullopt);
  if (!read || !read->body) return std::nullopt;
  // Room for the header; a record that fills it all is too long, and is never resumed cut.
  constexpr std::size_t kCap = kMaxSessionBody + (1u << 20);
  auto text = blob::read_blob_prefix(*read->body, kCap);
  if (!text || text->size() >= kCap) return std::nullopt;
  return parse_session_text(*text);
}

}  // namespace ruk::harness
