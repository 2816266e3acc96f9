#include "ruk/shell/assets/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace ruk::shell::assets {

const AssetEntry* AssetTable::find(std::string_view key) const {
  if (data_->bucket_seeds.empty() || data_->slots.empty()) return nullptr;
  const std::uint32_t bucket = asset_key_hash(key, 0) % data_->bucket_seeds.size();
  const std::uint32_t slot = asset_key_hash(key, data_->bucket_seeds[bucket]) % data_->slots.size();
  const std::int32_t index = data_->slots[slot];
  if (index < 0 || static_cast<std::size_t>(index) >= data_->entries.size()) return nullptr;
  const AssetEntry& entry = data_->entries[static_cast<std::size_t>(index)];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> AssetTable::get_asset(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return brotli_decode(entry->brotli);
}

std::vector<std::string_view> AssetTable::hash_sources(std::string_view key) const {
  std::vector<std::string_view> sources(data_->script_hashes.begin(), data_->script_hashes.end());
  if (const AssetEntry* entry = find(key)) sources.insert(sources.end(), entry->inline_scripts.begin(), entry->inline_scripts.end());
  return sources;
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kWorkingBuffer = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kWorkingBuffer> buffer{};
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream that ends early
  }
}

}  // namespace ruk::shell::assets
