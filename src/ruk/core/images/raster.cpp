#include "ruk/core/images/raster.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>

namespace ruk::images {

namespace {

std::uint32_t be32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

bool within(const DecodeLimits& limits, std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
  return width <= limits.max_side && height <= limits.max_side && width * height * channels <= limits.max_memory;
}

// ---- PNG ----

Result<Raster, DecodeFailure> decode_png(std::string_view bytes, const DecodeLimits& limits) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return fail(DecodeFailure::kDamaged);
  // The decoded colour type: a palette expanded, 16-bit samples read as 8-bit sRGB.
  png_uint_32 format = image.format & ~(PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_LINEAR);
  const std::uint8_t channels = static_cast<std::uint8_t>(PNG_IMAGE_PIXEL_CHANNELS(format));
  if (!within(limits, image.width, image.height, channels)) {
    png_image_free(&image);
    return fail(DecodeFailure::kTooLarge);
  }
  image.format = format;
  Raster out{image.width, image.height, channels, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return fail(DecodeFailure::kDamaged);
  }
  return out;
}

struct PngSink {
  std::string* out;
};

void png_write_to_string(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_nothing(png_structp) {}

// setjmp lives here, with no C++ object of this frame changed after it: the output belongs to
// the caller.
bool encode_png_into(const Raster& image, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  static const int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
  PngSink sink{out};
  png_set_write_fn(png, &sink, png_write_to_string, png_flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, kColourTypes[image.channels], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * image.row_bytes()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}
void jpeg_no_output(j_common_ptr) {}

enum class JpegOutcome { kOk, kTooLarge, kDamaged };

JpegOutcome decode_jpeg_into(std::string_view bytes, const DecodeLimits& limits, Raster* out) {
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = jpeg_fail;
  error.base.emit_message = jpeg_quiet;
  error.base.output_message = jpeg_no_output;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::kDamaged;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!within(limits, cinfo.image_width, cinfo.image_height, 3)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::kTooLarge;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out->width = cinfo.output_width;
  out->height = cinfo.output_height;
  out->channels = 3;
  out->pixels.resize(out->row_bytes() * out->height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * out->row_bytes();
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return JpegOutcome::kOk;
}

bool encode_jpeg_into(const Raster& rgb, int quality, std::string* out) {
  jpeg_compress_struct cinfo;
  JpegError error;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = jpeg_fail;
  error.base.emit_message = jpeg_quiet;
  error.base.output_message = jpeg_no_output;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = rgb.width;
  cinfo.image_height = rgb.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.pixels.data() + static_cast<std::size_t>(cinfo.next_scanline) * rgb.row_bytes());
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  out->assign(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

// ---- EXIF blocks ----

std::optional<std::string_view> jpeg_exif_block(std::string_view b) {
  if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
    return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data: no EXIF before it
    const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
                               static_cast<unsigned char>(b[at + 3]);
    if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
    const auto segment = b.substr(at + 4, length - 2);
    if (marker == 0xE1 && segment.starts_with(std::string_view("Exif\0\0", 6))) return segment;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::string_view> png_exif_block(std::string_view b) {
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    const std::uint32_t length = be32(b, at);
    const auto type = b.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (at + 12 + static_cast<std::uint64_t>(length) > b.size()) return std::nullopt;
    if (type == "eXIf") return b.substr(at + 8, length);
    at += 12 + static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

std::optional<std::string_view> webp_exif_block(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WEBP") return std::nullopt;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t length = le32(b, at + 4);
    if (at + 8 + static_cast<std::uint64_t>(length) > b.size()) return std::nullopt;
    if (b.substr(at, 4) == "EXIF") return b.substr(at + 8, length);
    at += 8 + length + (length & 1U);
  }
  return std::nullopt;
}

}  // namespace

std::optional<RasterFormat> detect_raster_format(std::string_view b) {
  if (b.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return RasterFormat::kPng;
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return RasterFormat::kJpeg;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return RasterFormat::kGif;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return RasterFormat::kWebp;
  return std::nullopt;
}

Result<Raster, DecodeFailure> decode_raster(RasterFormat format, std::string_view bytes, const DecodeLimits& limits) {
  switch (format) {
    case RasterFormat::kPng:
      return decode_png(bytes, limits);
    case RasterFormat::kJpeg: {
      Raster out;
      switch (decode_jpeg_into(bytes, limits, &out)) {
        case JpegOutcome::kOk:
          return out;
        case JpegOutcome::kTooLarge:
          return fail(DecodeFailure::kTooLarge);
        case JpegOutcome::kDamaged:
          break;
      }
      return fail(DecodeFailure::kDamaged);
    }
    case RasterFormat::kWebp: {
      WebPBitstreamFeatures features;
      if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features) != VP8_STATUS_OK)
        return fail(DecodeFailure::kDamaged);
      if (features.width <= 0 || features.height <= 0) return fail(DecodeFailure::kDamaged);
      if (!within(limits, static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), 4))
        return fail(DecodeFailure::kTooLarge);
      Raster out{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height), 4, {}};
      out.pixels.resize(out.row_bytes() * out.height);
      if (WebPDecodeRGBAInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.pixels.data(),
                             out.pixels.size(), static_cast<int>(out.row_bytes())) == nullptr)
        return fail(DecodeFailure::kDamaged);
      return out;
    }
    case RasterFormat::kGif:
      break;
  }
  return fail(DecodeFailure::kDamaged);
}

std::optional<std::uint16_t> exif_orientation(std::string_view tiff) {
  if (tiff.starts_with(std::string_view("Exif\0\0", 6))) tiff.remove_prefix(6);
  if (tiff.size() < 8) return std::nullopt;
  bool little;
  if (tiff.starts_with("II")) {
    little = true;
  } else if (tiff.starts_with("MM")) {
    little = false;
  } else {
    return std::nullopt;
  }
  auto u16 = [&](std::size_t at) -> std::uint16_t {
    const auto a = static_cast<unsigned char>(tiff[at]);
    const auto b = static_cast<unsigned char>(tiff[at + 1]);
    return static_cast<std::uint16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? le32(tiff, at) : be32(tiff, at); };
  if (u16(2) != 42) return std::nullopt;
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > tiff.size()) return std::nullopt;
  const std::uint16_t entries = u16(static_cast<std::size_t>(ifd));
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint64_t at = ifd + 2 + 12ULL * i;
    if (at + 12 > tiff.size()) return std::nullopt;
    const auto entry = static_cast<std::size_t>(at);
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      const std::uint16_t value = u16(entry + 8);
      if (value >= 1 && value <= 8) return value;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::uint16_t recorded_orientation(RasterFormat format, std::string_view bytes) {
  std::optional<std::string_view> block;
  switch (format) {
    case RasterFormat::kJpeg:
      block = jpeg_exif_block(bytes);
      break;
    case RasterFormat::kPng:
      block = png_exif_block(bytes);
      break;
    case RasterFormat::kWebp:
      block = webp_exif_block(bytes);
      break;
    case RasterFormat::kGif:
      break;
  }
  if (!block) return 1;
  return exif_orientation(*block).value_or(1);
}

Raster apply_orientation(const Raster& image, std::uint16_t orientation) {
  if (orientation <= 1 || orientation > 8) return image;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  Raster out;
  out.channels = image.channels;
  const bool swap = turns_quarter(orientation);
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  out.pixels.resize(image.pixels.size());
  const std::size_t c = image.channels;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t nx = x;
      std::uint32_t ny = y;
      switch (orientation) {
        case 2: nx = w - 1 - x; break;
        case 3: nx = w - 1 - x; ny = h - 1 - y; break;
        case 4: ny = h - 1 - y; break;
        case 5: nx = y; ny = x; break;
        case 6: nx = h - 1 - y; ny = x; break;
        case 7: nx = h - 1 - y; ny = w - 1 - x; break;
        case 8: nx = y; ny = w - 1 - x; break;
        default: break;
      }
      std::memcpy(&out.pixels[(static_cast<std::size_t>(ny) * out.width + nx) * c],
                  &image.pixels[(static_cast<std::size_t>(y) * w + x) * c], c);
    }
  }
  return out;
}

namespace {

// One axis of area averaging: for output index i, the weights of the input indices it covers.
struct Span {
  std::uint32_t first = 0;
  std::vector<double> weights;
};

std::vector<Span> area_spans(std::uint32_t in, std::uint32_t out) {
  std::vector<Span> spans(out);
  const double scale = static_cast<double>(in) / out;
  for (std::uint32_t i = 0; i < out; ++i) {
    const double start = i * scale;
    const double end = std::min<double>(in, (i + 1) * scale);
    const auto first = static_cast<std::uint32_t>(std::floor(start));
    const auto last = std::min<std::uint32_t>(in - 1, static_cast<std::uint32_t>(std::ceil(end)) - 1);
    spans[i].first = first;
    for (std::uint32_t j = first; j <= last; ++j) {
      const double cover = std::min<double>(end, j + 1.0) - std::max<double>(start, j);
      spans[i].weights.push_back(std::max(0.0, cover) / scale);
    }
  }
  return spans;
}

}  // namespace

Raster resize_area_average(const Raster& image, std::uint32_t width, std::uint32_t height) {
  if (width == image.width && height == image.height) return image;
  const std::size_t c = image.channels;
  const auto columns = area_spans(image.width, width);
  const auto rows = area_spans(image.height, height);
  std::vector<double> horizontal(static_cast<std::size_t>(width) * image.height * c, 0.0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const auto* src = &image.pixels[static_cast<std::size_t>(y) * image.row_bytes()];
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto& span = columns[x];
      double* dst = &horizontal[(static_cast<std::size_t>(y) * width + x) * c];
      for (std::size_t k = 0; k < span.weights.size(); ++k)
        for (std::size_t ch = 0; ch < c; ++ch) dst[ch] += span.weights[k] * src[(span.first + k) * c + ch];
    }
  }
  Raster out{width, height, image.channels, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * c)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto& span = rows[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::size_t ch = 0; ch < c; ++ch) {
        double sum = 0;
        for (std::size_t k = 0; k < span.weights.size(); ++k)
          sum += span.weights[k] * horizontal[((span.first + k) * static_cast<std::size_t>(width) + x) * c + ch];
        out.pixels[(static_cast<std::size_t>(y) * width + x) * c + ch] =
            static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

Raster with_channels(const Raster& image, std::uint8_t channels) {
  if (image.channels == channels) return image;
  Raster out{image.width, image.height, channels, {}};
  out.pixels.resize(out.row_bytes() * out.height);
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < n; ++i) {
    const auto* p = &image.pixels[i * image.channels];
    std::uint8_t r, g, b, a = 255;
    if (image.channels <= 2) {
      r = g = b = p[0];
      if (image.channels == 2) a = p[1];
    } else {
      r = p[0];
      g = p[1];
      b = p[2];
      if (image.channels == 4) a = p[3];
    }
    auto* q = &out.pixels[i * channels];
    if (channels >= 3) {
      q[0] = r;
      q[1] = g;
      q[2] = b;
      if (channels == 4) q[3] = a;
    } else {
      q[0] = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
      if (channels == 2) q[1] = a;
    }
  }
  return out;
}

Result<std::string, std::string> encode_png(const Raster& image) {
  if (image.channels < 1 || image.channels > 4) return fail(std::string("unsupported channel count"));
  std::string out;
  if (!encode_png_into(image, &out)) return fail(std::string("PNG encoding failed"));
  return out;
}

Result<std::string, std::string> encode_jpeg(const Raster& image, int quality) {
  const Raster rgb = with_channels(image, 3);
  std::string out;
  if (!encode_jpeg_into(rgb, quality, &out)) return fail(std::string("JPEG encoding failed"));
  return out;
}

Result<std::string, std::string> encode_webp_lossless(const Raster& image) {
  const Raster rgba = with_channels(image, 4);
  uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.pixels.data(), static_cast<int>(rgba.width),
                                                  static_cast<int>(rgba.height), static_cast<int>(rgba.row_bytes()),
                                                  &output);
  if (size == 0 || output == nullptr) return fail(std::string("WebP encoding failed"));
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

}  // namespace ruk::images
