// The front end's files stored in the program: Brotli streams keyed by absolute URL path, found
// through a perfect-hash table made when the program is built, with the script hash sources that
// the pages' content security policy admits. A lookup compares keys exactly and allocates nothing;
// reading a file decompresses it into a new buffer each time. Immutable; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::shell::assets {

struct AssetEntry {
  std::string_view key;                              // "/index.html"
  std::span<const std::uint8_t> brotli;              // the file as one Brotli stream
  std::span<const std::string_view> inline_scripts;  // a page's own script hash sources
};

// The descriptor the build step generates: static data only.
struct AssetTableData {
  std::span<const AssetEntry> entries;
  std::span<const std::uint32_t> bucket_seeds;  // per bucket, the seed that places its keys
  std::span<const std::int32_t> slots;          // slot -> entry index, or -1
  std::span<const std::string_view> script_hashes;  // every script file's, ascending
};

// The hash both the build step and the lookup use (FNV-1a with a seed, then a finishing mix).
[[nodiscard]] constexpr std::uint32_t asset_key_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ (seed * 0x9E3779B1u);
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

class AssetTable {
 public:
  explicit constexpr AssetTable(const AssetTableData& data) : data_(&data) {}

  // The entry with exactly this key, or none.
  [[nodiscard]] const AssetEntry* find(std::string_view key) const;
  // The file's bytes, or none when the key is absent or its stream does not decode.
  [[nodiscard]] std::optional<std::string> get_asset(std::string_view key) const;
  // Every script file's hash source, and the page's own when it is a page of the table.
  [[nodiscard]] std::vector<std::string_view> hash_sources(std::string_view key) const;
  [[nodiscard]] std::span<const AssetEntry> list() const { return data_->entries; }

 private:
  const AssetTableData* data_;
};

// Decodes one Brotli stream; none when it is not a complete, valid stream.
[[nodiscard]] std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace ruk::shell::assets
