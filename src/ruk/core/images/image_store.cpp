#include "ruk/core/images/image_store.hpp"

#include <cmath>

#include <fmt/format.h>

#include "ruk/base/log.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/images/raster.hpp"
#include "ruk/core/images/svg/sanitize_svg.hpp"
#include "ruk/core/jobs/domain_job_payloads.hpp"

namespace ruk::images {

namespace {

constexpr std::uint64_t kDecoderMemory = 134'217'728;
constexpr int kJpegQuality = 92;

ImageFormat format_of(RasterFormat raster) {
  switch (raster) {
    case RasterFormat::kJpeg:
      return ImageFormat::kJpg;
    case RasterFormat::kWebp:
      return ImageFormat::kWebp;
    case RasterFormat::kPng:
    case RasterFormat::kGif:
      break;
  }
  return ImageFormat::kPng;
}

Result<ProcessedImage, ImageError> process_svg_logo(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string_view body = trim_unicode_whitespace(text);
  // Leading white space goes; what follows must open the markup.
  if (!body.starts_with('<')) return fail(ImageError::unsupported("the file is not a PNG, JPEG, WebP or SVG image"));
  auto sanitised = RUK_TRY(svg::sanitize_svg(text.substr(body.data() - text.data())));
  if (sanitised.size() > kMaxImageBytes) return fail(ImageError::too_large(kMaxImageBytes));
  StoredImage image{sha256_hex(sanitised), ImageFormat::kSvg};
  return ProcessedImage{std::move(sanitised), std::move(image)};
}

}  // namespace

std::string_view image_kind_directory(ImageKind kind) { return kind == ImageKind::kLogo ? "logos" : "avatars"; }

std::string_view image_format_extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "png";
    case ImageFormat::kJpg:
      return "jpg";
    case ImageFormat::kWebp:
      return "webp";
    case ImageFormat::kSvg:
      break;
  }
  return "svg";
}

std::string image_file_name(const StoredImage& image) {
  return image.digest + "." + std::string(image_format_extension(image.format));
}

std::string image_key(std::string_view organisation_id, ImageKind kind, std::string_view file_name) {
  return fmt::format("orgs/{}/images/{}/{}", organisation_id, image_kind_directory(kind), file_name);
}

std::string reclaim_due_key(std::string_view organisation_id, ImageKind kind, std::string_view file_name) {
  return fmt::format("orgs/{}/images/reclaim-due/{}/{}", organisation_id, image_kind_directory(kind), file_name);
}

Result<ProcessedImage, ImageError> process_image(std::string_view bytes, ImageKind kind) {
  if (bytes.size() > kMaxImageBytes) return fail(ImageError::too_large(kMaxImageBytes));
  auto raster_format = detect_raster_format(bytes);
  if (raster_format == RasterFormat::kGif) raster_format.reset();
  if (!raster_format) {
    if (kind == ImageKind::kAvatar) return fail(ImageError::unsupported("the file is not a PNG, JPEG or WebP image"));
    if (!is_valid_utf8(bytes)) return fail(ImageError::unsupported("the file is not a PNG, JPEG, WebP or SVG image"));
    return process_svg_logo(bytes);
  }
  auto decoded = decode_raster(*raster_format, bytes, DecodeLimits{kMaxImageSide, kDecoderMemory});
  if (!decoded) {
    if (decoded.error() == DecodeFailure::kTooLarge) return fail(ImageError::dimensions_too_large(kMaxImageSide));
    return fail(ImageError::unsupported("the image is damaged or incomplete"));
  }
  Raster picture = apply_orientation(*decoded, recorded_orientation(*raster_format, bytes));
  if (picture.width == 0 || picture.height == 0) return fail(ImageError::unsupported("the image has no pixels"));
  if (kind == ImageKind::kAvatar && (picture.width > kAvatarSide || picture.height > kAvatarSide)) {
    const double scale = std::min(static_cast<double>(kAvatarSide) / picture.width,
                                  static_cast<double>(kAvatarSide) / picture.height);
    const auto width = static_cast<std::uint32_t>(std::max(1.0, std::round(picture.width * scale)));
    const auto height = static_cast<std::uint32_t>(std::max(1.0, std::round(picture.height * scale)));
    picture = resize_area_average(picture, width, height);
  }
  Result<std::string, std::string> encoded = fail(std::string());
  switch (*raster_format) {
    case RasterFormat::kJpeg:
      encoded = encode_jpeg(picture, kJpegQuality);
      break;
    case RasterFormat::kWebp:
      encoded = encode_webp_lossless(picture);
      break;
    default:
      encoded = encode_png(picture);
      break;
  }
  if (!encoded) return fail(ImageError::unsupported("the image is damaged or incomplete"));
  StoredImage image{sha256_hex(*encoded), format_of(*raster_format)};
  return ProcessedImage{std::move(*encoded), std::move(image)};
}

Result<StoredImage, StoreImageError> store_image(const ImageServices& services, std::string_view organisation_id,
                                                 std::string_view bytes, ImageKind kind) {
  if (services.local_organisation) return fail(StoreImageError{StoreImageError::Kind::kLocalOrganisation, {}, {}});
  ProcessedImage processed;
  {
    services.permits->acquire();
    struct Release {
      std::counting_semaphore<2>& permits;
      ~Release() { permits.release(); }
    } release{*services.permits};
    auto result = process_image(bytes, kind);
    if (!result) return fail(StoreImageError{StoreImageError::Kind::kRefused, std::move(result.error()), {}});
    processed = std::move(*result);
  }
  const std::uint64_t length = processed.bytes.size();
  auto body = blob::stream_of_chunks({std::move(processed.bytes)});
  auto stored = services.blobs->put_blob(image_key(organisation_id, kind, image_file_name(processed.image)), *body, length);
  if (!stored)
    return fail(StoreImageError{StoreImageError::Kind::kStorageUnavailable, {}, stored.error().text()});
  return processed.image;
}

void retire_image(const ImageServices& services, const std::string& organisation_id, const StoredImage& image,
                  ImageKind kind) {
  const std::string name = image_file_name(image);
  const Instant due = services.clock->now().plus(kReclaimAfter);
  const std::string marker = reclaim_due_key(organisation_id, kind, name);
  bool write = true;
  auto read = services.blobs->get_blob_range(marker, std::nullopt);
  if (read) {
    auto text = blob::read_blob_prefix(*read->body, 64);
    if (!text || !is_valid_utf8(*text)) return;
    auto current = parse_rfc3339(*text);
    if (!current) return;
    write = *current < due;
  } else if (read.error().kind != blob::BlobError::Kind::kNotFound) {
    return;
  }
  if (write) {
    const std::string due_text = format_rfc3339(due);
    auto body = blob::stream_of_chunks({due_text});
    if (!services.blobs->put_blob(marker, *body, due_text.size())) return;
  }
  const jobs::ImageReclaimPayload payload{kind == ImageKind::kLogo ? jobs::ReclaimedImage::kLogo
                                                                   : jobs::ReclaimedImage::kAvatar,
                                          organisation_id, name, due};
  if (auto queued = jobs::enqueue_image_reclaim(services.jobs.get(), payload); !queued)
    spdlog::debug("queueing the reclaim of {} failed: {}", name, queued.error().message);
}

}  // namespace ruk::images
