// Build step: packs a front-end folder into C++ source holding the asset table. Each file becomes
// a Brotli stream keyed by its absolute URL path; every ".js" and ".mjs" file's SHA-256 becomes a
// script hash source, and so does every inline script of an HTML page (for that page); the keys
// are placed by a perfect hash. Usage: ruk_pack_assets OUTPUT.cpp FUNCTION_NAME FOLDER
#include <brotli/encode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "ruk/base/tokens.hpp"
#include "ruk/shell/assets/asset_table.hpp"

namespace fs = std::filesystem;
using ruk::shell::assets::asset_key_hash;

namespace {

struct File {
  std::string key;
  std::string compressed;
  std::vector<std::string> inline_scripts;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return std::move(text).str();
}

std::string hash_source(std::string_view bytes) {
  const auto digest = ruk::sha256(bytes);
  return "'sha256-" + ruk::base64_encode(std::span<const std::uint8_t>(digest)) + "'";
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The contents of the page's script elements without a src attribute.
std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  const std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t open_end = folded.find('>', at);
    if (open_end == std::string::npos) break;
    const std::string_view attributes(folded.data() + at + 7, open_end - at - 7);
    const std::size_t close = folded.find("</script", open_end);
    if (close == std::string::npos) break;
    bool has_src = false;
    for (std::size_t p = attributes.find("src"); p != std::string_view::npos; p = attributes.find("src", p + 3)) {
      const bool starts_word = p == 0 || std::isspace(static_cast<unsigned char>(attributes[p - 1]));
      const std::size_t after = p + 3;
      const bool ends_word = after == attributes.size() || attributes[after] == '=' ||
                             std::isspace(static_cast<unsigned char>(attributes[after]));
      if (starts_word && ends_word) has_src = true;
    }
    if (!has_src) out.emplace_back(html.substr(open_end + 1, close - open_end - 1));
    at = close;
  }
  return out;
}

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

struct PerfectHash {
  std::vector<std::uint32_t> seeds;
  std::vector<std::int32_t> slots;
};

// Hash and displace: keys go to buckets by the seed-0 hash; the fullest buckets first, each finds
// the seed that puts all its keys into free slots.
PerfectHash place(const std::vector<File>& files) {
  const std::size_t n = files.size();
  PerfectHash table;
  table.seeds.assign(std::max<std::size_t>(1, (n + 1) / 2), 0);
  table.slots.assign(std::max<std::size_t>(1, n + n / 4 + 1), -1);
  std::vector<std::vector<std::size_t>> buckets(table.seeds.size());
  for (std::size_t i = 0; i < n; ++i) buckets[asset_key_hash(files[i].key, 0) % buckets.size()].push_back(i);
  std::vector<std::size_t> order(buckets.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });
  for (std::size_t b : order) {
    if (buckets[b].empty()) continue;
    for (std::uint32_t seed = 1;; ++seed) {
      if (seed == 0) throw std::runtime_error("no perfect hash found");
      std::vector<std::size_t> chosen;
      bool fits = true;
      for (std::size_t i : buckets[b]) {
        const std::size_t slot = asset_key_hash(files[i].key, seed) % table.slots.size();
        if (table.slots[slot] >= 0 || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) {
          fits = false;
          break;
        }
        chosen.push_back(slot);
      }
      if (!fits) continue;
      for (std::size_t k = 0; k < chosen.size(); ++k) table.slots[chosen[k]] = static_cast<std::int32_t>(buckets[b][k]);
      table.seeds[b] = seed;
      break;
    }
  }
  return table;
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += fmt::format("\\{}", static_cast<char>(c));
    else if (c >= 0x20 && c < 0x7F && c != '?') out += static_cast<char>(c);
    else out += fmt::format("\\{:03o}", c);
  }
  return out + "\"";
}

std::string generate(const std::vector<File>& files) {
  const PerfectHash table = place(files);
  std::string out = "// Generated by ruk_pack_assets; do not edit.\n#include \"ruk/shell/assets/asset_table.hpp\"\n\n";
  out += "namespace {\n\nusing namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += fmt::format("constexpr std::uint8_t kData{}[] = {{", i);
    for (std::size_t b = 0; b < files[i].compressed.size(); ++b)
      out += fmt::format("{}{}", b % 24 == 0 ? "\n  " : "", static_cast<unsigned>(static_cast<std::uint8_t>(files[i].compressed[b]))) + ",";
    out += "};\n";
    out += fmt::format("constexpr std::string_view kInline{}[] = {{", i);
    for (const auto& script : files[i].inline_scripts) out += cpp_string(hash_source(script)) + "sv, ";
    out += files[i].inline_scripts.empty() ? "\"\"sv};\n" : "};\n";
  }
  out += "\nconstexpr ruk::shell::assets::AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    out += fmt::format("  {{{}sv, kData{}, std::span(kInline{}, {})}},\n", cpp_string(files[i].key), i, i,
                       files[i].inline_scripts.size());
  out += "};\n\nconstexpr std::uint32_t kSeeds[] = {";
  for (auto seed : table.seeds) out += fmt::format("{}u,", seed);
  out += "};\nconstexpr std::int32_t kSlots[] = {";
  for (auto slot : table.slots) out += fmt::format("{},", slot);
  out += "};\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fmt::print(stderr, "usage: ruk_pack_assets OUTPUT.cpp FUNCTION_NAME FOLDER\n");
    return 2;
  }
  try {
    const fs::path root = argv[3];
    std::vector<fs::path> paths;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      const auto relative = fs::relative(item.path(), root);
      const bool hidden = std::any_of(relative.begin(), relative.end(),
                                      [](const fs::path& part) { return part.string().starts_with('.'); });
      if (!hidden) paths.push_back(item.path());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) throw std::runtime_error("no files in " + root.string());
    std::vector<File> files;
    std::vector<std::string> script_hashes;
    for (const auto& path : paths) {
      const std::string bytes = read_file(path);
      File file;
      file.key = "/" + fs::relative(path, root).generic_string();
      file.compressed = compress(bytes);
      if (file.key.ends_with(".html")) file.inline_scripts = inline_scripts(bytes);
      if (file.key.ends_with(".js") || file.key.ends_with(".mjs")) script_hashes.push_back(hash_source(bytes));
      files.push_back(std::move(file));
    }
    std::sort(script_hashes.begin(), script_hashes.end());

    std::string out = generate(files);
    out += "constexpr std::string_view kScriptHashes[] = {";
    for (const auto& hash : script_hashes) out += cpp_string(hash) + "sv, ";
    out += script_hashes.empty() ? "\"\"sv};\n" : "};\n";
    out += fmt::format(
        "\nconstexpr ruk::shell::assets::AssetTableData kTable{{kEntries, kSeeds, kSlots, std::span(kScriptHashes, "
        "{})}};\n\n}}  // namespace\n\nnamespace ruk::shell::assets {{\nconst AssetTableData& {}() {{ return kTable; }}\n}}\n",
        script_hashes.size(), argv[2]);

    // Written only when changed, so an unchanged front end rebuilds nothing.
    const fs::path output = argv[1];
    if (fs::exists(output) && read_file(output) == out) return 0;
    const fs::path temporary = output.string() + ".tmp";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file << out;
      if (!file) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, output);
  } catch (const std::exception& error) {
    fmt::print(stderr, "ruk_pack_assets: {}\n", error.what());
    return 1;
  }
  return 0;
}
