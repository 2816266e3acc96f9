#include "ruk/core/store/records/image_name.hpp"

#include <boost/json/value.hpp>

#include "ruk/base/json_field_reader.hpp"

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

void json_read(json::FieldReader& reader, std::string_view key, const boost::json::value& value, ImageName& out) {
  if (reader.read(key, value, out.value) && !is_image_name(out.value)) reader.fault("not an image name");
}

boost::json::value json_write(const ImageName& name) {
  return boost::json::value(boost::json::string_view(name.value.data(), name.value.size()));
}

}  // namespace ruk::store
