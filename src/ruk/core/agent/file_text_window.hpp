// The window of a file's text that read_file answers: the window's bounds from the call's offset
// and max_chars, the bytes a text file needs read for it, the window cut by characters (Unicode
// scalar values, never splitting a UTF-8 sequence), the answer object with its file element,
// version and link, and the texts of a document whose extracted text is missing. Pure; safe from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace ruk::agent {

inline constexpr std::uint64_t kDefaultWindowCharacters = 20'000;
inline constexpr std::uint64_t kMaxWindowCharacters = 50'000;
inline constexpr std::uint64_t kTextReadLimitBytes = 4'194'304;
// The extraction keeps at most this many characters of a document's text.
inline constexpr std::uint64_t kExtractedTextCharacters = 200'000;

struct WindowBounds {
  std::uint64_t offset = 0;
  std::uint64_t max_chars = kDefaultWindowCharacters;
};

// A negative or absent offset reads from the start; max_chars is clamped to 1..50,000.
[[nodiscard]] WindowBounds window_bounds(std::optional<std::int64_t> offset, std::optional<std::int64_t> max_chars);
// At most 4 bytes a character up to the window's end, and never more than 4 MiB.
[[nodiscard]] std::uint64_t text_read_limit(const WindowBounds& bounds);

struct TextWindow {
  std::string text;
  std::uint64_t offset = 0;
  bool truncated = false;
  std::optional<std::uint64_t> next_offset;
};

// `cut_by_bytes`: fewer bytes were read than the file holds, so more text follows the window.
[[nodiscard]] TextWindow cut_text_window(std::string_view text, const WindowBounds& bounds, bool cut_by_bytes);

// <file id="..." name="...">\n{window}\n</file>, the id and name escaped, the window as it is.
[[nodiscard]] std::string file_element(std::string_view file_id, std::string_view name, std::string_view window);

// The file read: its id and name, and the served version of a file of the space (none for a file a
// connector mounts).
struct ReadFileIdentity {
  std::string_view file_id;
  std::string_view name;
  std::optional<std::int64_t> version;
};

// The success object of read_file. `complete`: the whole text was at hand (an extracted text that
// reached the extraction's limit is not), else a window that reaches its end carries a notice.
[[nodiscard]] boost::json::object read_file_answer(const ReadFileIdentity& file, const TextWindow& window,
                                                   bool complete, std::string_view content_type);

// The document types whose text comes from the extraction rather than from their bytes.
[[nodiscard]] bool reads_extracted_text(std::string_view content_type);
// The Python library that reads an office document ("python-docx", ...), if any.
[[nodiscard]] std::optional<std::string_view> office_reader_library(std::string_view content_type);

enum class ExtractionState : std::uint8_t {
  kNotExtractedHere,  // no indexer or job queue in this process
  kQueued,            // the extraction was queued (again)
};
// The message of "file_text_unavailable": over the type's size limit, not extracted here, or not
// extracted yet.
[[nodiscard]] std::string text_unavailable_message(std::string_view name, std::string_view content_type,
                                                   std::uint64_t size, ExtractionState state);
// Whether a document of this size is over the limit the extraction takes for its type.
[[nodiscard]] bool over_extraction_limit(std::string_view content_type, std::uint64_t size);

}  // namespace ruk::agent
