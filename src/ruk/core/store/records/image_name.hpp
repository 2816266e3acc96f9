// The file name of a stored image: 64 lower-case hex characters, ".", and png, jpg, webp or svg.
#pragma once

#include <string>
#include <string_view>

namespace ruk::store {

struct ImageName {
  std::string value;
  friend bool operator==(const ImageName&, const ImageName&) = default;
};

// Splits at the first "."; capitals, other extensions or further text are refused.
[[nodiscard]] bool is_image_name(std::string_view text);

}  // namespace ruk::store
