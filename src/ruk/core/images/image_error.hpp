// Why an image was refused: too many bytes, too many pixels on a side, a format or content that
// cannot be kept, or an SVG element outside the allowed list. A value type.
#pragma once

#include <cstdint>
#include <string>

namespace ruk::images {

struct ImageError {
  enum class Kind : std::uint8_t { kTooLarge, kDimensionsTooLarge, kUnsupported, kSvgElement };
  Kind kind = Kind::kUnsupported;
  std::uint64_t limit = 0;  // kTooLarge: bytes; kDimensionsTooLarge: pixels on a side
  std::string text;         // kUnsupported: the message; kSvgElement: the element's name

  [[nodiscard]] static ImageError too_large(std::uint64_t bytes) { return {Kind::kTooLarge, bytes, {}}; }
  [[nodiscard]] static ImageError dimensions_too_large(std::uint64_t side) {
    return {Kind::kDimensionsTooLarge, side, {}};
  }
  [[nodiscard]] static ImageError unsupported(std::string message) { return {Kind::kUnsupported, 0, std::move(message)}; }
  [[nodiscard]] static ImageError svg_element(std::string name) { return {Kind::kSvgElement, 0, std::move(name)}; }
  friend bool operator==(const ImageError&, const ImageError&) = default;
};

}  // namespace ruk::images
