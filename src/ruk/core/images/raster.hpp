// Raster images in memory and the codecs that read and write them: recognising PNG, JPEG, GIF and
// WebP by their signatures, decoding PNG, JPEG and WebP within limits, the EXIF orientation a file
// records, turning a picture upright, area-averaging downscaling, and encoding PNG, JPEG and
// lossless WebP. Pure functions over bytes; safe from any thread, each call on its own data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::images {

enum class RasterFormat : std::uint8_t { kPng, kJpeg, kGif, kWebp };

// The format whose signature the bytes begin with.
[[nodiscard]] std::optional<RasterFormat> detect_raster_format(std::string_view bytes);

// Pixels row by row, each of `channels` samples of 8 bits (1 gray, 2 gray and alpha, 3 RGB, 4 RGBA).
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;
  std::vector<std::uint8_t> pixels;
  [[nodiscard]] std::size_t row_bytes() const { return static_cast<std::size_t>(width) * channels; }
};

struct DecodeLimits {
  std::uint32_t max_side = 4096;
  std::uint64_t max_memory = 134'217'728;
};

enum class DecodeFailure : std::uint8_t {
  kTooLarge,  // past the side or memory limit
  kDamaged,   // not a readable image of its format
};

// PNG keeps its colour type with a palette expanded (to RGB, or RGBA with transparency); JPEG
// decodes to RGB; WebP to RGBA.
[[nodiscard]] Result<Raster, DecodeFailure> decode_raster(RasterFormat format, std::string_view bytes,
                                                          const DecodeLimits& limits);

// The EXIF orientation the file records, 1 to 8; 1 (upright) when it records none.
[[nodiscard]] std::uint16_t recorded_orientation(RasterFormat format, std::string_view bytes);
// The orientation in a TIFF structure (an EXIF block, optionally after "Exif\0\0"); none if absent.
[[nodiscard]] std::optional<std::uint16_t> exif_orientation(std::string_view tiff);
// Whether the orientation turns the picture by a quarter turn (5 to 8), swapping its sides.
[[nodiscard]] constexpr bool turns_quarter(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

// The picture as the orientation says it is to be seen.
[[nodiscard]] Raster apply_orientation(const Raster& image, std::uint16_t orientation);
// Shrinks (or keeps) the picture to width x height, each output pixel the area-weighted mean of
// the input pixels it covers.
[[nodiscard]] Raster resize_area_average(const Raster& image, std::uint32_t width, std::uint32_t height);

// Fast compression, adaptive row filters, in the image's colour type.
[[nodiscard]] Result<std::string, std::string> encode_png(const Raster& image);
// 8-bit RGB at the quality (standard tables scaled for it).
[[nodiscard]] Result<std::string, std::string> encode_jpeg(const Raster& image, int quality);
// Lossless, from 8-bit RGBA.
[[nodiscard]] Result<std::string, std::string> encode_webp_lossless(const Raster& image);

// The same picture with `channels` channels: gray becomes RGB, a missing alpha becomes opaque,
// and alpha is dropped for RGB.
[[nodiscard]] Raster with_channels(const Raster& image, std::uint8_t channels);

}  // namespace ruk::images
