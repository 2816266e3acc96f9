// The readable article of an HTML page, as a reader view finds it: the page parsed by HTML5 rules
// (gumbo), its blocks scored by their text, commas and link density, the best-scored container and
// its fitting siblings kept, and that content written as Markdown with links resolved against the
// page's address. No article when the page holds too little prose to read. Every walk over the
// tree is iterative, so deeply nested pages cannot exhaust the stack. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk::agent {

struct ReadableArticle {
  std::string title;
  std::string markdown;
};

[[nodiscard]] std::optional<ReadableArticle> extract_readable_article(std::string_view html, std::string_view page_url);

}  // namespace ruk::agent
