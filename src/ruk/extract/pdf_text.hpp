// The text of a PDF, read by a child process (the `ruk-pdf-text` helper beside the executable)
// under limits of processor time and memory and a wall-clock deadline, so a hostile or damaged
// document can only end its own process. Safe from any thread; each call has its own child.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/extract/extract_error.hpp"

namespace ruk::extract {

struct PdfLimits {
  std::chrono::seconds cpu{20};
  std::uint64_t memory_bytes = 1ull << 30;
  std::chrono::milliseconds deadline{30'000};
  // Text beyond this is not read.
  std::size_t max_output_bytes = 8u << 20;
  // None: `ruk-pdf-text` in the directory of the running executable.
  std::optional<std::filesystem::path> helper;
};

// The raw text of every page, each followed by a line break. Any failure of the child (it could
// not start, crashed, ran out of time or memory, refused the document) is kUnreadable.
[[nodiscard]] Result<std::string, ExtractError> pdf_text(std::string_view bytes, const PdfLimits& limits = {});

}  // namespace ruk::extract
