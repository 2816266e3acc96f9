// ruk-pdf-text CPU_SECONDS MEMORY_BYTES: reads a PDF from standard input and writes the text of
// its pages to standard output, each followed by a line break. It limits its own processor time
// and memory before it reads anything, so a hostile document can exhaust only this process.
// Exits 0 on success, 2 for a document it cannot read, 3 for bad arguments.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool read_number(std::string_view text, unsigned long long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

bool limit(int resource, unsigned long long value) {
  const rlimit bound{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  return ::setrlimit(resource, &bound) == 0;
}

// Under AddressSanitizer the shadow memory alone exceeds any sensible address-space bound.
constexpr bool kSanitised =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void quiet(const std::string&, void*) {}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long cpu = 0;
  unsigned long long memory = 0;
  if (argc != 3 || !read_number(argv[1], cpu) || !read_number(argv[2], memory)) return 3;
  if (!limit(RLIMIT_CPU, cpu) || !limit(RLIMIT_CORE, 0)) return 3;
  if (!kSanitised && !limit(RLIMIT_AS, memory)) return 3;

  std::string bytes;
  char buffer[65'536];
  while (true) {
    const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) return 2;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return 2;
  }
  poppler::set_debug_error_function(quiet, nullptr);
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document || document->is_locked()) return 2;
  for (int i = 0; i < document->pages(); ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page) continue;
    const auto utf8 = page->text().to_utf8();
    if (!write_all(std::string_view(utf8.data(), utf8.size())) || !write_all("\n")) return 2;
  }
  return 0;
}
