// The text of an HTML document without an HTML parser: tags (and script and style elements)
// become spaces, six common entities are decoded. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ruk::extract {

// The raw text, before normalisation.
[[nodiscard]] std::string html_to_text(std::string_view bytes);

}  // namespace ruk::extract
