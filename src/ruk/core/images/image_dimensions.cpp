#include "ruk/core/images/image_dimensions.hpp"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "ruk/core/images/raster.hpp"

namespace ruk::images {

namespace {

constexpr std::uint64_t kMaxSide = 2'147'483'647;

std::uint32_t be32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t le_n(std::string_view b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

struct Size {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}
void jpeg_no_output(j_common_ptr) {}

bool jpeg_header_size(std::string_view bytes, Size* out) {
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = jpeg_fail;
  error.base.emit_message = jpeg_quiet;
  error.base.output_message = jpeg_no_output;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  out->width = cinfo.image_width;
  out->height = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::optional<Size> decoder_size(RasterFormat format, std::string_view bytes) {
  switch (format) {
    case RasterFormat::kPng: {
      png_image image;
      std::memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
      Size size{image.width, image.height};
      png_image_free(&image);
      return size;
    }
    case RasterFormat::kJpeg: {
      Size size;
      if (!jpeg_header_size(bytes, &size)) return std::nullopt;
      return size;
    }
    case RasterFormat::kWebp: {
      WebPBitstreamFeatures features;
      if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features) != VP8_STATUS_OK)
        return std::nullopt;
      if (features.width <= 0 || features.height <= 0) return std::nullopt;
      return Size{static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height)};
    }
    case RasterFormat::kGif:
      // The logical screen of a GIF whose shortcut did not apply names no size worth keeping.
      break;
  }
  return std::nullopt;
}

std::optional<store::ImageDimensions> accepted(std::uint64_t width, std::uint64_t height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  return store::ImageDimensions{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::optional<store::ImageDimensions> webp_extended_fallback(std::string_view b) {
  if (b.size() < 30 || b.substr(0, 4) != "RIFF" || b.substr(8, 8) != "WEBPVP8X") return std::nullopt;
  if ((static_cast<unsigned char>(b[20]) & 0x08) != 0) return std::nullopt;  // EXIF flag: orientation unknown
  return accepted(1ULL + le_n(b, 24, 3), 1ULL + le_n(b, 27, 3));
}

std::optional<store::ImageDimensions> png_chunk_fallback(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  std::size_t at = 8;
  for (;;) {
    if (at + 8 > b.size()) return std::nullopt;
    const std::uint64_t length = be32(b, at);
    const auto type = b.substr(at + 4, 4);
    if (type == "eXIf") return std::nullopt;
    if (type == "IDAT") {
      const std::uint32_t width = be32(b, 16);
      const std::uint32_t height = be32(b, 20);
      if (width == 0 || height == 0 || width >= (1U << 31) || height >= (1U << 31)) return std::nullopt;
      return store::ImageDimensions{width, height};
    }
    at += static_cast<std::size_t>(length) + 12;
  }
}

}  // namespace

bool is_dimension_image_type(std::string_view content_type) {
  return content_type == "image/jpeg" || content_type == "image/webp" || content_type == "image/png" ||
         content_type == "image/gif";
}

std::optional<store::ImageDimensions> read_image_dimensions(std::string_view bytes) {
  if (bytes.size() > kDimensionPrefixBytes) bytes = bytes.substr(0, kDimensionPrefixBytes);
  if (bytes.size() >= 10 && (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))) {
    const std::uint32_t width = le_n(bytes, 6, 2);
    const std::uint32_t height = le_n(bytes, 8, 2);
    if (width != 0 && height != 0) return store::ImageDimensions{width, height};
  }
  const auto format = detect_raster_format(bytes);
  if (!format) return std::nullopt;
  if (auto size = decoder_size(*format, bytes)) {
    if (turns_quarter(recorded_orientation(*format, bytes))) std::swap(size->width, size->height);
    return accepted(size->width, size->height);
  }
  switch (*format) {
    case RasterFormat::kWebp:
      return webp_extended_fallback(bytes);
    case RasterFormat::kPng:
      return png_chunk_fallback(bytes);
    default:
      return std::nullopt;
  }
}

}  // namespace ruk::images
