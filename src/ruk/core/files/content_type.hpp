// Deciding the content type of uploaded bytes from their first bytes and the file's name: known
// binary signatures (libmagic), ZIP containers named as office documents, and UTF-8 text typed by
// its extension. The sniffer is built once and shared; safe from any thread (one lock around the
// magic database, held for one lookup).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ruk::files {

// The text after the last "." of the name with ASCII letters lower-cased; none without a ".".
[[nodiscard]] std::optional<std::string> file_name_extension(std::string_view name);

// The office document type of ZIP content named .docx, .pptx or .xlsx; none otherwise.
[[nodiscard]] std::optional<std::string> office_type_from_zip(std::string_view prefix, std::string_view name);

class ContentSniffer {
 public:
  // Opens the system's magic database; without one only the rules that need no signature apply.
  ContentSniffer();
  ~ContentSniffer();
  ContentSniffer(const ContentSniffer&) = delete;
  ContentSniffer& operator=(const ContentSniffer&) = delete;

  // The type a binary signature gives the bytes; none for text and for unknown data.
  [[nodiscard]] std::optional<std::string> signature_type(std::string_view prefix) const;

  // The content type of a stored body: its signature (ZIP refined by the name), an office type by
  // the name, "application/octet-stream" for bytes holding a zero, the text type of the
  // extension for UTF-8 ("text/plain" when none matches and something was received), else
  // "application/octet-stream".
  [[nodiscard]] std::string content_type(std::string_view prefix, std::string_view name,
                                         std::uint64_t received_bytes) const;

 private:
  mutable std::mutex mutex_;
  void* cookie_ = nullptr;  // magic_t, used only under mutex_
};

}  // namespace ruk::files
