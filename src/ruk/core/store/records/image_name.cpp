#include "ruk/core/store/records/image_name.hpp"

namespace ruk::store {

bool is_image_name(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view stem = text.substr(0, dot);
  const std::string_view ext = text.substr(dot + 1);
  if (stem.size() != 64) return false;
  for (char c : stem)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return ext == "png" || ext == "jpg" || ext == "webp" || ext == "svg";
}

}  // namespace ruk::store
