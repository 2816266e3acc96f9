#include "ruk/core/agent/harness/mirror_tools.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include <boost/json.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::harness {
namespace {

namespace bj = boost::json;

constexpr std::size_t kWholeReadLimit = 262'144;
constexpr std::size_t kLargeReadLimit = 524'288;
constexpr std::size_t kMaxWrite = 524'288;
constexpr std::size_t kMaxBashChars = 30'000;
constexpr std::size_t kPersistedBytes = 524'288;
constexpr std::size_t kPreviewBytes = 2000;
constexpr std::int64_t kDefaultBashMs = 120'000;
constexpr std::int64_t kMaxBashMs = 600'000;
constexpr std::string_view kStateIsCurrent = " (file state is current in your context \u2014 no need to Read it back)";

// ---- standard base64 with padding

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Result<std::string, std::string> base64_decode(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() % 4 != 0) return fail(std::string("invalid base64 length"));
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return fail(std::string("invalid base64 text"));
  std::size_t size = static_cast<std::size_t>(n);
  if (text.ends_with("==")) {
    size -= 2;
  } else if (text.ends_with("=")) {
    size -= 1;
  }
  out.resize(size);
  return out;
}

// ---- texts

std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `bytes` bytes, cut back to a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

bool is_binary(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos || !is_valid_utf8(bytes);
}

std::string missing_note(const MirrorContext& context) {
  return fmt::format("Note: your current working directory is {}.", context.cwd);
}

MirrorOutput success(std::string summary, std::string text) {
  return MirrorOutput{std::move(summary), std::move(text), std::nullopt, false};
}

// ---- input records

enum class FieldType { kString, kNumber, kCount, kBool };
struct FieldSpec {
  std::string_view name;
  FieldType type;
  bool required;
};
using FieldValue = std::variant<std::monostate, std::string, double, std::uint64_t, bool>;

std::string described(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null: return "null";
    case bj::kind::bool_: return fmt::format("boolean `{}`", v.get_bool());
    case bj::kind::int64: return fmt::format("integer `{}`", v.get_int64());
    case bj::kind::uint64: return fmt::format("integer `{}`", v.get_uint64());
    case bj::kind::double_: return fmt::format("floating point `{}`", v.get_double());
    case bj::kind::string: return "string " + json::write(v);
    case bj::kind::array: return "sequence";
    case bj::kind::object: return "map";
  }
  return "value";
}

Result<FieldValue, std::string> read_field(const bj::value& v, const FieldSpec& spec) {
  auto wrong = [&](std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", described(v), expected));
  };
  if (v.is_null() && !spec.required) return FieldValue{};
  switch (spec.type) {
    case FieldType::kString:
      if (!v.is_string()) return wrong("a string");
      return FieldValue{std::string(v.get_string())};
    case FieldType::kBool:
      if (!v.is_bool()) return wrong("a boolean");
      return FieldValue{v.get_bool()};
    case FieldType::kNumber:
      if (!v.is_number()) return wrong("f64");
      return FieldValue{v.to_number<double>()};
    case FieldType::kCount:
      if (v.is_uint64()) return FieldValue{v.get_uint64()};
      if (v.is_int64() && v.get_int64() >= 0) return FieldValue{static_cast<std::uint64_t>(v.get_int64())};
      if (v.is_int64()) return fail(fmt::format("invalid value: integer `{}`, expected u64", v.get_int64()));
      return wrong("u64");
  }
  return wrong("a value");
}

Result<std::vector<FieldValue>, std::string> read_input(const bj::value& arguments, std::span<const FieldSpec> fields) {
  std::vector<FieldValue> values(fields.size());
  if (arguments.is_array()) {
    const auto& items = arguments.get_array();
    if (items.size() > fields.size())
      return fail(fmt::format("invalid length {}, expected fewer elements in array", items.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= items.size()) {
        if (fields[i].required) return fail(fmt::format("invalid length {}, expected more elements in array", items.size()));
        continue;
      }
      values[i] = RUK_TRY(read_field(items[i], fields[i]));
    }
    return values;
  }
  if (!arguments.is_object()) return fail(fmt::format("invalid type: {}, expected a map", described(arguments)));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bj::value* v = arguments.get_object().if_contains(fields[i].name);
    if (v == nullptr) {
      if (fields[i].required) return fail(fmt::format("missing field `{}`", fields[i].name));
      continue;
    }
    values[i] = RUK_TRY(read_field(*v, fields[i]));
  }
  return values;
}

template <class T>
std::optional<T> optional_of(const FieldValue& v) {
  if (const T* t = std::get_if<T>(&v)) return *t;
  return std::nullopt;
}

// ---- reading and writing files through the shell

struct Directory {};
struct Missing {};
struct TooLarge {
  std::uint64_t size;
};
struct Content {
  std::string bytes;
};
using FileReadOutcome = std::variant<Directory, Missing, TooLarge, Content, MirrorOutput>;

constexpr std::string_view kCutOff = "The sandbox cut the file's content off before it was read whole; nothing was changed";

// The header word, its remainder and the rest of an output shaped "word remainder\nrest".
struct Answer {
  std::string_view word;
  std::string_view remainder;
  std::string_view rest;
};
Answer answer_of(std::string_view output) {
  const auto nl = output.find('\n');
  const std::string_view header = output.substr(0, nl);
  const std::string_view rest = nl == std::string_view::npos ? std::string_view{} : output.substr(nl + 1);
  const auto space = header.find(' ');
  return {header.substr(0, space), space == std::string_view::npos ? std::string_view{} : header.substr(space + 1),
          rest};
}

std::optional<std::uint64_t> unsigned_of(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

FileReadOutcome read_whole_file(HarnessShell& shell, const std::string& path, std::size_t limit) {
  const std::string command = fmt::format(
      "(f={}; if [ -d \"$f\" ]; then echo directory; elif [ ! -e \"$f\" ]; then echo missing; else s=$(stat -L -c %s "
      "-- \"$f\") && echo \"file $s\" && if [ \"$s\" -le {} ]; then head -c {} -- \"$f\" | base64 -w0; fi; fi)",
      shell_quote(path), limit, limit + 1);
  auto ran = shell.exec(command, std::nullopt, false);
  if (!ran) return error_result(std::move(ran).error());
  if (ran->timed_out || ran->truncated) return error_result(std::string(kCutOff));
  const Answer a = answer_of(ran->output);
  if (a.word == "directory") return Directory{};
  if (a.word == "missing") return Missing{};
  if (a.word != "file") return error_result(ran->output);
  const auto size = unsigned_of(a.remainder);
  if (!size) return error_result(ran->output);
  if (*size > limit) return TooLarge{*size};
  auto bytes = base64_decode(a.rest);
  if (!bytes) return error_result("The sandbox answered badly: " + bytes.error());
  if (bytes->size() != *size)
    return error_result("The file changed while it was being read; nothing was changed. Read it again");
  return Content{std::move(*bytes)};
}

std::string base64_write(std::string_view bytes, std::string_view target) {
  const std::string encoded = base64_encode(bytes);
  std::string wrapped;
  for (std::size_t i = 0; i < encoded.size(); i += 76) {
    wrapped += encoded.substr(i, 76);
    wrapped += '\n';
  }
  if (!wrapped.empty()) wrapped.pop_back();
  const std::string where = target.starts_with('$') ? "\"" + std::string(target) + "\"" : shell_quote(target);
  return fmt::format("base64 -d > {} <<'RUK_BASE64'\n{}\nRUK_BASE64\n", where, wrapped);
}

// Whether the file existed before, or the finished result of a failure.
std::variant<bool, MirrorOutput> write_file(HarnessShell& shell, const std::string& path, std::string_view content) {
  if (content.size() > kMaxWrite)
    return tool_use_error(fmt::format("The content ({}) is more than this sandbox takes in one write ({}). Write the "
                                      "file in parts: create it with the first part, then append the rest with Bash.",
                                      size_text(content.size()), size_text(kMaxWrite)));
  const std::string command = fmt::format(
      "(f={}; if [ -e \"$f\" ]; then echo existed; else echo new; fi; mkdir -p -- \"$(dirname -- \"$f\")\" && {})",
      shell_quote(path), base64_write(content, "$f"));
  auto ran = shell.exec(command, std::nullopt, false);
  if (!ran) return error_result(std::move(ran).error());
  if (!ran->exit_code || *ran->exit_code != 0) {
    std::string message;
    const auto nl = ran->output.find('\n');
    std::string_view rest = nl == std::string::npos ? std::string_view{} : std::string_view(ran->output).substr(nl + 1);
    bool first = true;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!first) message += '\n';
      message += line;
      first = false;
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return tool_use_error(message);
  }
  return ran->output.starts_with("existed");
}

std::string too_large_text(std::uint64_t size, std::size_t limit) {
  return fmt::format(
      "File content ({}KB) exceeds maximum allowed size ({}KB). Use offset and limit parameters to read specific "
      "portions of the file, or search for specific content instead of reading the whole file. To read it anyway, up "
      "to what still fits in your context, call Read again with allow_large: true \u2014 only if you genuinely need "
      "all of it or the user asked for the whole file.",
      (size + 512) / 1024, (limit + 512) / 1024);
}

std::string numbered(std::string_view text, std::uint64_t start, std::optional<std::uint64_t> limit,
                     std::uint64_t total) {
  const std::uint64_t skip = start >= 1 ? start - 1 : 0;
  if (skip >= total)
    return fmt::format(
        "<system-reminder>Warning: the file exists but is shorter than the provided offset ({}). The file has {} "
        "lines.</system-reminder>",
        start, total);
  std::uint64_t most = total - skip;
  if (limit) most = std::min(most, *limit);
  std::string out;
  std::uint64_t number = std::max<std::uint64_t>(start, 1);
  std::uint64_t taken = 0;
  while (taken < most && !text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (taken > 0) out += '\n';
    out += fmt::format("{}\t{}", number++, line);
    ++taken;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// ---- the tools

MirrorOutput persisted_output(HarnessShell& shell, const std::string& text, bool truncated, std::string_view call_id) {
  std::string name;
  for (char c : call_id)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  const std::string path = "/tmp/ruk-tool-results/" + name + ".txt";
  const std::string_view kept = utf8_prefix(text, kPersistedBytes);
  auto saved = shell.exec("mkdir -p /tmp/ruk-tool-results && " + base64_write(kept, path), std::nullopt, false);
  std::string message;
  if (!saved || !saved->exit_code || *saved->exit_code != 0) {
    message = "The full output couldn't be saved";
  } else if (kept.size() == text.size() && !truncated) {
    message = "Full output saved to: " + path;
  } else {
    message = fmt::format("Only its first {} could be kept, saved to: {}", size_text(kept.size()), path);
  }
  std::string_view preview = utf8_prefix(text, kPreviewBytes);
  if (text.size() > preview.size()) {
    if (const auto nl = preview.rfind('\n'); nl != std::string_view::npos && nl > 0) preview = preview.substr(0, nl);
  }
  return success("", fmt::format("<persisted-output>\nOutput too large ({}). {}\n\nPreview (first 2KB):\n{}\n...\n"
                                 "</persisted-output>",
                                 size_text(text.size()), message, preview));
}

MirrorOutput run_bash(HarnessShell& shell, const bj::value& arguments, std::string_view call_id) {
  static constexpr FieldSpec kFields[] = {
      {"command", FieldType::kString, true}, {"timeout", FieldType::kNumber, false}, {"run_in_background", FieldType::kBool, false}};
  auto input = read_input(arguments, kFields);
  if (!input) return tool_use_error("InputValidationError: Bash failed: " + input.error());
  const std::string command = std::get<std::string>((*input)[0]);
  if (optional_of<bool>((*input)[2]).value_or(false))
    return tool_use_error(
        "run_in_background isn't available in this sandbox: run the command in the foreground, with a timeout of up "
        "to 600000 ms");
  std::int64_t limit_ms = kDefaultBashMs;
  if (const auto timeout = optional_of<double>((*input)[1]); timeout && std::isfinite(*timeout) && *timeout > 0) {
    // A positive fraction of a millisecond still allows one millisecond, never none.
    limit_ms = *timeout >= static_cast<double>(kMaxBashMs) ? kMaxBashMs
                                                            : std::max<std::int64_t>(1, static_cast<std::int64_t>(*timeout));
  }
  auto ran = shell.exec(command, std::chrono::milliseconds{limit_ms}, true);
  if (!ran) return error_result(std::move(ran).error());
  std::string text = ran->output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (scalar_count(text) > kMaxBashChars) text = persisted_output(shell, text, ran->truncated, call_id).text();

  std::string summary;
  std::int32_t code = 0;
  if (ran->timed_out) {
    summary = "Ran a command (timed out)";
    code = 143;
  } else if (!ran->exit_code) {
    std::string message = "The command ended the shell, so its exit code is unknown; the next command starts a new shell";
    if (!text.empty()) message += "\n" + text;
    return error_result(std::move(message));
  } else {
    code = *ran->exit_code;
    summary = fmt::format("Ran a command (exit {})", code);
  }
  if (code == 0 && !ran->timed_out) return success(summary, text.empty() ? "(Bash completed with no output)" : text);
  std::string message = fmt::format("Exit code {}", code);
  if (!text.empty()) message += "\n" + text;
  if (ran->timed_out)
    message += fmt::format("\nCommand timed out after {}s", limit_seconds(std::chrono::milliseconds{limit_ms}));
  return MirrorOutput{summary, std::move(message), std::nullopt, true};
}

std::optional<std::string_view> image_media_type(std::string_view extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  return std::nullopt;
}

std::string binary_refusal(std::string_view extension) {
  return fmt::format(
      "This tool cannot read binary files. The file appears to be a binary .{} file. Use a skill for this file type if "
      "one is available, or a shell command or script that can read the format.",
      extension);
}

constexpr std::string_view kEmptyFile = "<system-reminder>Warning: the file exists but the contents are empty.</system-reminder>";

MirrorOutput run_read(HarnessShell& shell, MirrorContext& context, const bj::value& arguments) {
  static constexpr FieldSpec kFields[] = {{"file_path", FieldType::kString, true},
                                          {"offset", FieldType::kCount, false},
                                          {"limit", FieldType::kCount, false},
                                          {"pages", FieldType::kString, false},
                                          {"allow_large", FieldType::kBool, false}};
  auto input = read_input(arguments, kFields);
  if (!input) return tool_use_error("InputValidationError: Read failed: " + input.error());
  const std::string file_path = std::get<std::string>((*input)[0]);
  const auto offset = optional_of<std::uint64_t>((*input)[1]);
  const auto limit = optional_of<std::uint64_t>((*input)[2]);
  const std::string path = map_to_sandbox_path(context, file_path);
  const std::string extension = file_extension(file_path);
  if (extension == "pdf" || optional_of<std::string>((*input)[3]))
    return tool_use_error("Reading PDFs isn't available in this sandbox: convert the file to text with a shell command first");
  const auto media_type = image_media_type(extension);
  const std::string summary = "Read " + file_path;

  if (media_type || (!offset && !limit)) {
    const std::size_t byte_limit = optional_of<bool>((*input)[4]).value_or(false) ? kLargeReadLimit : kWholeReadLimit;
    FileReadOutcome outcome = read_whole_file(shell, path, byte_limit);
    if (auto* done = std::get_if<MirrorOutput>(&outcome)) return std::move(*done);
    if (std::holds_alternative<Directory>(outcome))
      return error_result(fmt::format("EISDIR: illegal operation on a directory, read '{}'", file_path));
    if (std::holds_alternative<Missing>(outcome)) return error_result("File does not exist. " + missing_note(context));
    if (const auto* big = std::get_if<TooLarge>(&outcome)) return error_result(too_large_text(big->size, byte_limit));
    std::string bytes = std::move(std::get<Content>(outcome).bytes);
    if (media_type) {
      context.read_files.insert(path);
      return MirrorOutput{summary, ImageContent{std::string(*media_type), base64_encode(bytes)}, std::nullopt, false};
    }
    if (is_binary(bytes)) return tool_use_error(binary_refusal(extension));
    context.read_files.insert(path);
    if (bytes.empty()) return success(summary, std::string(kEmptyFile));
    std::uint64_t lines = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (!bytes.ends_with('\n')) ++lines;
    return success(summary, numbered(bytes, 1, std::nullopt, lines));
  }

  const std::uint64_t start = offset.value_or(1);
  const std::uint64_t first = std::max<std::uint64_t>(start, 1);
  std::string end = "$";
  if (limit) end = std::to_string(start >= 1 ? start + *limit - 1 : *limit);
  const std::string command = fmt::format(
      "(f={}; if [ -d \"$f\" ]; then echo directory; elif [ ! -e \"$f\" ]; then echo missing; else n=$(wc -l < "
      "\"$f\") && echo \"file $n\" && sed -n '{},{}p' -- \"$f\" | head -c {} | base64 -w0; fi)",
      shell_quote(path), first, end, kLargeReadLimit + 1);
  auto ran = shell.exec(command, std::nullopt, false);
  if (!ran) return error_result(std::move(ran).error());
  if (ran->timed_out || ran->truncated) return error_result(std::string(kCutOff));
  const Answer a = answer_of(ran->output);
  if (a.word == "directory")
    return error_result(fmt::format("EISDIR: illegal operation on a directory, read '{}'", file_path));
  if (a.word == "missing") return error_result("File does not exist. " + missing_note(context));
  const auto newlines = a.word == "file" ? unsigned_of(a.remainder) : std::nullopt;
  if (!newlines) return error_result(ran->output);
  auto text = base64_decode(a.rest);
  if (!text) return error_result("The sandbox answered badly: " + text.error());
  if (text->size() > kLargeReadLimit) return error_result(too_large_text(text->size(), kLargeReadLimit));
  if (is_binary(*text)) return tool_use_error(binary_refusal(extension));
  context.read_files.insert(path);
  if (*newlines == 0 && text->empty() && start <= 1) return success(summary, std::string(kEmptyFile));
  return success(summary, numbered(*text, start, limit, *newlines + 1));
}

// The old text of a file about to be written, when it is a readable text file.
std::optional<std::string> old_text_of(HarnessShell& shell, const std::string& path) {
  FileReadOutcome outcome = read_whole_file(shell, path, kLargeReadLimit);
  auto* content = std::get_if<Content>(&outcome);
  if (content == nullptr || is_binary(content->bytes)) return std::nullopt;
  return std::move(content->bytes);
}

MirrorOutput run_write(HarnessShell& shell, MirrorContext& context, const bj::value& arguments) {
  static constexpr FieldSpec kFields[] = {{"file_path", FieldType::kString, true}, {"content", FieldType::kString, true}};
  auto input = read_input(arguments, kFields);
  if (!input) return tool_use_error("InputValidationError: Write failed: " + input.error());
  const std::string file_path = std::get<std::string>((*input)[0]);
  const std::string& content = std::get<std::string>((*input)[1]);
  const std::string path = map_to_sandbox_path(context, file_path);
  if (content.size() > kMaxWrite) return std::get<MirrorOutput>(write_file(shell, path, content));
  const std::optional<std::string> old_text = old_text_of(shell, path);
  auto written = write_file(shell, path, content);
  if (auto* failed = std::get_if<MirrorOutput>(&written)) return std::move(*failed);
  context.read_files.insert(path);
  const std::string shown = map_to_shown_path(context, path);
  if (std::get<bool>(written)) {
    MirrorOutput out = success("Wrote " + file_path,
                               fmt::format("The file {} has been updated successfully.{}", file_path, kStateIsCurrent));
    if (old_text) out.diff = build_file_diff(shown, old_text, content);
    return out;
  }
  MirrorOutput out =
      success("Created " + file_path, fmt::format("File created successfully at: {}{}", file_path, kStateIsCurrent));
  out.diff = build_file_diff(shown, std::nullopt, content);
  return out;
}

std::string windows_line_ends(std::string_view text) {
  std::string unix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    unix += text[i];
  }
  std::string out;
  for (char c : unix) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

MirrorOutput run_edit(HarnessShell& shell, MirrorContext& context, const bj::value& arguments) {
  static constexpr FieldSpec kFields[] = {{"file_path", FieldType::kString, true},
                                          {"old_string", FieldType::kString, true},
                                          {"new_string", FieldType::kString, true},
                                          {"replace_all", FieldType::kBool, false}};
  auto input = read_input(arguments, kFields);
  if (!input) return tool_use_error("InputValidationError: Edit failed: " + input.error());
  const std::string file_path = std::get<std::string>((*input)[0]);
  const std::string given_old = std::get<std::string>((*input)[1]);
  std::string old_string = given_old;
  std::string new_string = std::get<std::string>((*input)[2]);
  const bool replace_all = optional_of<bool>((*input)[3]).value_or(false);
  if (old_string == new_string)
    return tool_use_error("No changes to make: old_string and new_string are exactly the same.");
  const std::string path = map_to_sandbox_path(context, file_path);

  FileReadOutcome outcome = read_whole_file(shell, path, kLargeReadLimit);
  if (auto* done = std::get_if<MirrorOutput>(&outcome)) return std::move(*done);
  std::optional<std::string> before;  // none: the file did not exist
  if (std::holds_alternative<Directory>(outcome))
    return tool_use_error(fmt::format("EISDIR: illegal operation on a directory, read '{}'", file_path));
  if (std::holds_alternative<Missing>(outcome)) {
    if (!old_string.empty()) return tool_use_error("File does not exist. " + missing_note(context));
  } else if (const auto* big = std::get_if<TooLarge>(&outcome)) {
    return tool_use_error(too_large_text(big->size, kLargeReadLimit));
  } else {
    std::string bytes = std::move(std::get<Content>(outcome).bytes);
    if (is_binary(bytes)) return tool_use_error("This tool cannot edit binary files: " + file_path);
    before = std::move(bytes);
  }
  const std::string text = before.value_or(std::string());
  if (text.find(old_string) == std::string::npos && text.find("\r\n") != std::string::npos &&
      old_string.find('\n') != std::string::npos) {
    old_string = windows_line_ends(old_string);
    new_string = windows_line_ends(new_string);
  }

  std::string after;
  if (old_string.empty()) {
    if (!text.empty()) return tool_use_error("Cannot create new file - file already exists.");
    after = new_string;
  } else {
    std::size_t count = 0;
    for (auto at = text.find(old_string); at != std::string::npos; at = text.find(old_string, at + old_string.size()))
      ++count;
    if (count == 0) return tool_use_error("String to replace not found in file.\nString: " + given_old);
    if (count > 1 && !replace_all)
      return tool_use_error(fmt::format(
          "Found {} matches of the string to replace, but replace_all is false. To replace all occurrences, set "
          "replace_all to true. To replace only one occurrence, please provide more context to uniquely identify the "
          "instance.\nString: {}",
          count, given_old));
    std::size_t from = 0;
    for (auto at = text.find(old_string); at != std::string::npos; at = text.find(old_string, from)) {
      after.append(text, from, at - from);
      after += new_string;
      from = at + old_string.size();
      if (!replace_all) break;
    }
    after.append(text, from);
  }

  auto written = write_file(shell, path, after);
  if (auto* failed = std::get_if<MirrorOutput>(&written)) return std::move(*failed);
  const bool current = context.read_files.contains(path) || !before;
  context.read_files.insert(path);
  std::string message =
      replace_all ? fmt::format("The file {} has been updated. All occurrences were successfully replaced.", file_path)
                  : fmt::format("The file {} has been updated successfully.{}", file_path,
                                current ? kStateIsCurrent : std::string_view{});
  MirrorOutput out = success("Edited " + file_path, std::move(message));
  out.diff = build_file_diff(map_to_shown_path(context, path), before, after);
  return out;
}


// ---- Glob and Grep

std::string pluralise(std::uint64_t count, std::string_view noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Non-negative whole numbers from any JSON number: negatives and NaN are 0, larger ones saturate.
std::uint64_t whole(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

struct SearchOutput {
  std::vector<std::string> lines;
  std::optional<std::uint64_t> total;
};

std::variant<SearchOutput, MirrorOutput> parse_search_output(const ExecOutput& ran) {
  if (ran.timed_out || ran.truncated)
    return error_result("The search was cut off before it finished: narrow it with path, glob or type");
  SearchOutput out;
  std::optional<std::int32_t> status;
  bool status_seen = false;
  std::string_view rest = ran.output;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.starts_with("__ruk_rg_status")) {
      status_seen = true;
      const std::string value = trimmed(line.substr(15));
      std::int32_t n = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      status = (ec == std::errc{} && ptr == value.data() + value.size() && !value.empty()) ? std::optional(n)
                                                                                           : std::nullopt;
    } else if (line.starts_with("__ruk_rg_total")) {
      out.total = unsigned_of(trimmed(line.substr(14)));
    } else {
      out.lines.emplace_back(line);
    }
  }
  const std::string whole_output = trimmed(ran.output);
  if (!status_seen || !status) return error_result(whole_output);
  if (*status == 0 || *status == 1) return out;
  if (*status == 2) {
    for (const auto& line : out.lines)
      if (line.starts_with("rg: ") || line.starts_with("regex parse error") || line.starts_with("error: "))
        return error_result(whole_output);
    return out;
  }
  if (*status == 127) return error_result("ripgrep (rg) isn't installed in this sandbox, so this tool can't search it");
  return error_result(whole_output);
}

MirrorOutput run_glob(HarnessShell& shell, const MirrorContext& context, const bj::value& arguments) {
  static constexpr FieldSpec kFields[] = {{"pattern", FieldType::kString, true}, {"path", FieldType::kString, false}};
  auto input = read_input(arguments, kFields);
  if (!input) return tool_use_error("InputValidationError: Glob failed: " + input.error());
  const std::string pattern = std::get<std::string>((*input)[0]);
  const auto path = optional_of<std::string>((*input)[1]);
  const std::string directory = path ? map_to_sandbox_path(context, *path) : context.root;
  const std::string command = fmt::format(
      "(d={}; if [ -d \"$d\" ]; then cd -- \"$d\" && rg --files --hidden --no-messages --glob '!.git' --glob {} "
      "--sort modified | awk 'NR <= 101 {{ print }} END {{ print \"__ruk_rg_total \" NR }}'; echo \"__ruk_rg_status "
      "${{PIPESTATUS[0]}}\"; else echo missing; fi)",
      shell_quote(directory), shell_quote(pattern));
  auto ran = shell.exec(command, std::nullopt, false);
  if (!ran) return error_result(std::move(ran).error());
  if (trimmed(ran->output) == "missing")
    return error_result(fmt::format("Directory does not exist: {}. {}", path.value_or(context.cwd), missing_note(context)));
  auto parsed = parse_search_output(*ran);
  if (auto* failed = std::get_if<MirrorOutput>(&parsed)) return std::move(*failed);
  const SearchOutput& found = std::get<SearchOutput>(parsed);
  if (found.lines.empty()) return success("No files found", "No files found");
  std::string prefix = directory;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::vector<std::string> paths;
  for (const auto& line : found.lines)
    paths.push_back(map_to_shown_path(context, directory == context.root ? line : prefix + "/" + line));
  const std::uint64_t n = std::max<std::uint64_t>(found.total.value_or(0), paths.size());
  const std::size_t k = std::min<std::size_t>(paths.size(), 100);
  std::string text;
  for (std::size_t i = 0; i < k; ++i) text += (i ? "\n" : "") + paths[i];
  if (k < n)
    text += fmt::format("\n(Showing {} of {} matching files; {} more are not listed. Narrow the pattern or path to see "
                        "the rest.)",
                        k, n, n - k);
  return success("Found " + pluralise(n, "file"), std::move(text));
}

MirrorOutput run_grep(HarnessShell& shell, const MirrorContext& context, const bj::value& arguments) {
  static constexpr FieldSpec kFields[] = {
      {"pattern", FieldType::kString, true}, {"path", FieldType::kString, false},  {"glob", FieldType::kString, false},
      {"output_mode", FieldType::kString, false}, {"-B", FieldType::kNumber, false}, {"-A", FieldType::kNumber, false},
      {"-C", FieldType::kNumber, false},     {"context", FieldType::kNumber, false}, {"-n", FieldType::kBool, false},
      {"-i", FieldType::kBool, false},       {"-o", FieldType::kBool, false},      {"type", FieldType::kString, false},
      {"head_limit", FieldType::kNumber, false}, {"offset", FieldType::kNumber, false},
      {"multiline", FieldType::kBool, false}};
  auto input = read_input(arguments, kFields);
  if (!input) return tool_use_error("InputValidationError: Grep failed: " + input.error());
  const auto& v = *input;
  const std::string pattern = std::get<std::string>(v[0]);
  const auto path = optional_of<std::string>(v[1]);
  const std::string mode = optional_of<std::string>(v[3]).value_or("files_with_matches");

  std::vector<std::string> rg = {"--hidden", "--no-messages", "--color=never", "--glob", "!.git"};
  if (mode == "count") {
    rg.insert(rg.end(), {"--count", "--with-filename", "--sort=path"});
  } else if (mode == "content") {
    rg.emplace_back("--sort=path");
    if (optional_of<bool>(v[8]).value_or(true)) rg.emplace_back("--line-number");
    const auto around = optional_of<double>(v[7]) ? optional_of<double>(v[7]) : optional_of<double>(v[6]);
    if (around) {
      rg.insert(rg.end(), {"-C", std::to_string(whole(*around))});
    } else {
      if (const auto before = optional_of<double>(v[4])) rg.insert(rg.end(), {"-B", std::to_string(whole(*before))});
      if (const auto after = optional_of<double>(v[5])) rg.insert(rg.end(), {"-A", std::to_string(whole(*after))});
    }
    if (optional_of<bool>(v[10]).value_or(false)) rg.emplace_back("--only-matching");
  } else {
    rg.insert(rg.end(), {"--files-with-matches", "--sortr=modified"});
  }
  if (optional_of<bool>(v[9]).value_or(false)) rg.emplace_back("--ignore-case");
  if (optional_of<bool>(v[14]).value_or(false)) rg.insert(rg.end(), {"--multiline", "--multiline-dotall"});
  if (const auto type = optional_of<std::string>(v[11])) rg.insert(rg.end(), {"--type", *type});
  if (const auto glob = optional_of<std::string>(v[2])) rg.insert(rg.end(), {"--glob", *glob});

  const std::string search_path = path ? map_to_shown_path(context, map_to_sandbox_path(context, *path)) : ".";
  std::string line = "rg";
  for (const auto& a : rg) line += " " + shell_quote(a);
  line += " --regexp " + shell_quote(pattern) + " -- " + shell_quote(search_path);

  const std::uint64_t limit = optional_of<double>(v[12]) ? whole(*optional_of<double>(v[12])) : 250;
  const std::uint64_t offset = optional_of<double>(v[13]) ? whole(*optional_of<double>(v[13])) : 0;
  const std::string condition = limit > 0 ? fmt::format("NR > {} && NR <= {}", offset, offset + limit + 1)
                                          : fmt::format("NR > {}", offset);
  const std::string command = fmt::format(
      "(cd -- {} && if [ -e {} ]; then {} | awk '{} {{ print }}'; echo \"__ruk_rg_status ${{PIPESTATUS[0]}}\"; else "
      "echo missing; fi)",
      shell_quote(context.root), shell_quote(search_path), line, condition);
  auto ran = shell.exec(command, std::nullopt, false);
  if (!ran) return error_result(std::move(ran).error());
  if (trimmed(ran->output) == "missing")
    return error_result(fmt::format("Path does not exist: {}. {}", path.value_or(context.cwd), missing_note(context)));
  auto parsed = parse_search_output(*ran);
  if (auto* failed = std::get_if<MirrorOutput>(&parsed)) return std::move(*failed);
  std::vector<std::string> lines;
  for (const auto& l : std::get<SearchOutput>(parsed).lines) lines.push_back(map_to_shown_path(context, l));

  std::optional<std::string> pagination;
  if (limit > 0 && lines.size() > limit) {
    lines.resize(limit);
    pagination = offset > 0 ? fmt::format("limit: {}, offset: {}", limit, offset) : fmt::format("limit: {}", limit);
  } else if (offset > 0) {
    pagination = fmt::format("offset: {}", offset);
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];

  if (mode == "content") {
    if (lines.empty()) return success("No matches found", "No matches found");
    if (pagination) joined += "\n\n[Showing results with pagination = " + *pagination + "]";
    return success("Found " + pluralise(lines.size(), "line"), std::move(joined));
  }
  if (mode == "count") {
    if (lines.empty()) return success("No matches found", "No matches found");
    std::uint64_t total = 0;
    for (const auto& l : lines) {
      const auto colon = l.rfind(':');
      if (colon == std::string::npos) continue;
      std::string_view count = std::string_view(l).substr(colon + 1);
      if (count.starts_with('+')) count.remove_prefix(1);
      total += unsigned_of(count).value_or(0);
    }
    joined += fmt::format("\n\nFound {} total {} across {}.", total, total == 1 ? "occurrence" : "occurrences",
                          pluralise(lines.size(), "file"));
    if (pagination) joined += " with pagination = " + *pagination;
    return success(fmt::format("Found {} {}", total, total == 1 ? "match" : "matches"), std::move(joined));
  }
  if (lines.empty()) return success("No files found", "No files found");
  std::string summary = "Found " + pluralise(lines.size(), "file");
  if (pagination) summary += " " + *pagination;
  return success(summary, summary + "\n" + joined);
}

}  // namespace

MirrorOutput error_result(std::string message) {
  std::string summary = message.substr(0, message.find('\n'));
  if (summary.ends_with('\r')) summary.pop_back();
  return MirrorOutput{std::move(summary), std::move(message), std::nullopt, true};
}

MirrorOutput tool_use_error(std::string_view message) {
  return error_result(fmt::format("<tool_use_error>{}</tool_use_error>", message));
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string map_to_sandbox_path(const MirrorContext& context, std::string_view path) {
  std::string_view cwd = context.cwd;
  std::string_view root = context.root;
  while (!cwd.empty() && cwd.back() == '/') cwd.remove_suffix(1);
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  if (path == cwd || (path.starts_with(cwd) && path.size() > cwd.size() && path[cwd.size()] == '/'))
    return std::string(root) + std::string(path.substr(cwd.size()));
  if (path.starts_with('/')) return std::string(path);
  return std::string(root) + "/" + std::string(path);
}

std::string map_to_shown_path(const MirrorContext& context, std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  const std::string prefix = context.root + "/";
  if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
  return std::string(path);
}

std::string file_extension(std::string_view path) {
  const std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const auto dot = segment.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string out(segment.substr(dot + 1));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string size_text(std::uint64_t bytes) {
  const double kb = static_cast<double>(bytes) / 1024.0;
  if (kb >= 1024.0) return fmt::format("{:.1f}MB", kb / 1024.0);
  return fmt::format("{:.1f}KB", kb);
}

MirrorOutput run_mirrored_tool(HarnessShell& shell, MirrorContext& context, std::string_view name,
                               const bj::value& arguments, std::string_view call_id) {
  if (name == "Bash") return run_bash(shell, arguments, call_id);
  if (name == "Read") return run_read(shell, context, arguments);
  if (name == "Edit") return run_edit(shell, context, arguments);
  if (name == "Write") return run_write(shell, context, arguments);
  if (name == "Glob") return run_glob(shell, context, arguments);
  if (name == "Grep") return run_grep(shell, context, arguments);
  return tool_use_error(fmt::format("No such tool available: {}", name));
}

}  // namespace ruk::harness
