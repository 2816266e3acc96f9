// The file name of a stored image: 64 lower-case hex characters, ".", and png, jpg, webp or svg.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"

namespace ruk::store {

struct ImageName {
  std::string value;
  friend bool operator==(const ImageName&, const ImageName&) = default;
};

// Splits at the first "."; capitals, other extensions or further text are refused.
[[nodiscard]] bool is_image_name(std::string_view text);

// Stored as its text; a text that is not an image name is refused.
void json_read(json::FieldReader& reader, std::string_view key, const boost::json::value& value, ImageName& out);
[[nodiscard]] boost::json::value json_write(const ImageName& name);

}  // namespace ruk::store
