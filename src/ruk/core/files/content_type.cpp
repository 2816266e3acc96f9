#include "ruk/core/files/content_type.hpp"

#include <magic.h>

#include <array>

#include "ruk/base/log.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/files/content.hpp"

namespace ruk::files {

namespace {

// Types the magic database derives from text rather than from a binary signature; such content
// is typed by its extension instead.
constexpr std::array<std::string_view, 9> kTextDerived = {
    "application/octet-stream", "application/x-empty",      "inode/x-empty",
    "application/json",         "application/x-ndjson",     "image/svg+xml",
    "application/javascript",   "application/x-wine-extension-ini", "application/xml",
};

// UTF-8, allowing a sequence cut short by the end of the prefix.
bool is_utf8_prefix(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return true;
  for (std::size_t cut = 1; cut <= 3 && cut <= bytes.size(); ++cut) {
    const auto head = bytes.substr(0, bytes.size() - cut);
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - cut]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (needed > cut && is_valid_utf8(head)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> file_name_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::optional<std::string> office_type_from_zip(std::string_view prefix, std::string_view name) {
  if (prefix.size() < 4 || prefix.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return std::nullopt;
  const auto ext = file_name_extension(name);
  if (!ext) return std::nullopt;
  if (*ext == "docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (*ext == "pptx") return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  if (*ext == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  return std::nullopt;
}

ContentSniffer::ContentSniffer() {
  const int flags = MAGIC_MIME_TYPE | MAGIC_NO_CHECK_TEXT | MAGIC_NO_CHECK_ENCODING | MAGIC_NO_CHECK_TOKENS |
                    MAGIC_NO_CHECK_CSV | MAGIC_NO_CHECK_JSON | MAGIC_ERROR;
  magic_t cookie = magic_open(flags);
  if (cookie == nullptr) {
    spdlog::warn("file types: the magic library could not start; uploads are typed by name only");
    return;
  }
  if (magic_load(cookie, nullptr) != 0) {
    spdlog::warn("file types: the magic database could not be loaded ({}); uploads are typed by name only",
                 magic_error(cookie) ? magic_error(cookie) : "unknown error");
    magic_close(cookie);
    return;
  }
  cookie_ = cookie;
}

ContentSniffer::~ContentSniffer() {
  if (cookie_ != nullptr) magic_close(static_cast<magic_t>(cookie_));
}

std::optional<std::string> ContentSniffer::signature_type(std::string_view prefix) const {
  if (cookie_ == nullptr || prefix.empty()) return std::nullopt;
  std::string type;
  {
    std::lock_guard lock(mutex_);
    const char* found = magic_buffer(static_cast<magic_t>(cookie_), prefix.data(), prefix.size());
    if (found == nullptr) return std::nullopt;
    type = found;
  }
  if (type.starts_with("text/")) return std::nullopt;
  for (auto derived : kTextDerived)
    if (type == derived) return std::nullopt;
  return type;
}

std::string ContentSniffer::content_type(std::string_view prefix, std::string_view name,
                                         std::uint64_t received_bytes) const {
  if (auto signature = signature_type(prefix)) {
    if (*signature == "application/zip") {
      if (auto office = office_type_from_zip(prefix, name)) return *office;
    }
    return *signature;
  }
  if (auto office = office_type_from_zip(prefix, name)) return *office;
  if (prefix.find('\0') != std::string_view::npos) return "application/octet-stream";
  if (is_utf8_prefix(prefix)) {
    if (auto ext = file_name_extension(name)) {
      if (auto type = text_type_of_extension(*ext)) return std::string(*type);
    }
    return received_bytes > 0 ? "text/plain" : "application/octet-stream";
  }
  return "application/octet-stream";
}

}  // namespace ruk::files
