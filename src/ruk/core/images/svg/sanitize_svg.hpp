// Making an uploaded SVG drawing safe to keep as a logo: scripts, embedded content and anything
// loaded from outside the drawing refuse it; event handlers, foreign namespaces and metadata are
// dropped; references are checked, sizes bounded, and a new minimal SVG text is written.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/images/image_error.hpp"

namespace ruk::images::svg {

// The sanitised text, or Unsupported with its message, or SvgElement naming an element that is
// not on the allowed list.
[[nodiscard]] Result<std::string, ImageError> sanitize_svg(std::string_view text);

// The character of a reference's name ("amp", "#38", "#x26"), or none for an unknown one.
[[nodiscard]] std::optional<std::string> decode_entity(std::string_view name);
// Whether every "&" starts a known, terminated reference.
[[nodiscard]] bool check_entities(std::string_view text);
// Replaces every known reference; an "&" that starts none stays as it is.
[[nodiscard]] std::string decode_entities(std::string_view text);
// Whether every url(...) points at "#".
[[nodiscard]] bool check_local_urls(std::string_view value);
// The ids named by url(#id).
[[nodiscard]] std::vector<std::string> local_url_refs(std::string_view value);
// Whether style text uses nothing that loads from outside or runs code.
[[nodiscard]] bool check_css(std::string_view text);

}  // namespace ruk::images::svg
