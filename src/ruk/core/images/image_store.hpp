// Logos and avatars as they are kept: an uploaded image checked, turned upright, shrunk (avatars),
// re-encoded in its own format (or sanitised, for an SVG logo) and stored under the SHA-256 of the
// stored bytes; and the retirement of an image no longer used, whose removal a reclaim job does
// later, once nothing names it. Safe from any thread; at most two images are processed at once in
// the whole process (the ImageProcessing gate is shared by every caller).
#pragma once

#include <cstdint>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/images/image_error.hpp"

namespace ruk::blob {
class BlobStore;
}
namespace ruk::jobs {
struct JobQueue;
}

namespace ruk::images {

enum class ImageKind : std::uint8_t { kLogo, kAvatar };
enum class ImageFormat : std::uint8_t { kPng, kJpg, kWebp, kSvg };

[[nodiscard]] std::string_view image_kind_directory(ImageKind kind);  // "logos" or "avatars"
[[nodiscard]] std::string_view image_format_extension(ImageFormat format);  // "png", "jpg", "webp", "svg"

struct StoredImage {
  std::string digest;  // 64 lower-case hexadecimal digits
  ImageFormat format = ImageFormat::kPng;
  friend bool operator==(const StoredImage&, const StoredImage&) = default;
};

// The digest, ".", the extension.
[[nodiscard]] std::string image_file_name(const StoredImage& image);
// "orgs/<organisation>/images/<logos|avatars>/<file name>".
[[nodiscard]] std::string image_key(std::string_view organisation_id, ImageKind kind, std::string_view file_name);
// "orgs/<organisation>/images/reclaim-due/<logos|avatars>/<file name>".
[[nodiscard]] std::string reclaim_due_key(std::string_view organisation_id, ImageKind kind, std::string_view file_name);

inline constexpr std::uint64_t kMaxImageBytes = 524'288;
inline constexpr std::uint32_t kMaxImageSide = 4096;
inline constexpr std::uint32_t kAvatarSide = 512;
inline constexpr std::chrono::seconds kReclaimAfter{7'776'000};

struct ProcessedImage {
  std::string bytes;
  StoredImage image;
};

// Checks and normalises one upload (no storing): the byte limit, the format, decoding within the
// limits, orientation, avatar size, re-encoding, the digest.
[[nodiscard]] Result<ProcessedImage, ImageError> process_image(std::string_view bytes, ImageKind kind);

// Why an image was not stored.
struct StoreImageError {
  enum class Kind : std::uint8_t { kRefused, kLocalOrganisation, kStorageUnavailable, kInternal };
  Kind kind = Kind::kInternal;
  ImageError image;   // kRefused
  std::string cause;  // for the log
};

struct ImageServices {
  std::shared_ptr<blob::BlobStore> blobs;
  std::shared_ptr<jobs::JobQueue> jobs;  // none: retired images are not reclaimed
  std::shared_ptr<std::counting_semaphore<2>> permits = std::make_shared<std::counting_semaphore<2>>(2);
  // Installations that run as the Local organisation serve no uploaded image by address.
  bool local_organisation = false;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
};

[[nodiscard]] Result<StoredImage, StoreImageError> store_image(const ImageServices& services,
                                                               std::string_view organisation_id, std::string_view bytes,
                                                               ImageKind kind);

// Best effort: moves the image's reclaim marker to at least 90 days from now and queues its
// reclaim job; failures are dropped, so replacing a picture never fails because of it.
void retire_image(const ImageServices& services, const std::string& organisation_id, const StoredImage& image,
                  ImageKind kind);

}  // namespace ruk::images
