// The width and height of an image from its first bytes, turned as its recorded orientation says:
// the header read by the format's decoder, with fallbacks for WebP and PNG files whose headers the
// decoder refuses. Pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ruk/core/store/records/file_version_record.hpp"

namespace ruk::images {

// The bytes read for the dimensions of a file version.
inline constexpr std::uint64_t kDimensionPrefixBytes = 1'048'576;

[[nodiscard]] std::optional<store::ImageDimensions> read_image_dimensions(std::string_view bytes);

// "image/jpeg", "image/webp", "image/png" and "image/gif".
[[nodiscard]] bool is_dimension_image_type(std::string_view content_type);

}  // namespace ruk::images
