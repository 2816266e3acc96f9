// Mentions in message text: Markdown links whose target is "ruk-user:" or "ruk-agent:" followed
// by an id of ASCII letters, digits, "-" and "_", such as [Ann](ruk-user:u-1). Pure functions over
// UTF-8 text; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::conversations {

// The distinct participant keys ("user:<id>", "agent:<id>") the text mentions, in the order of
// their first mention. Only the marker "](ruk-user:" or "](ruk-agent:", the id and the closing
// ")" count; the label and its "[" are not required.
[[nodiscard]] std::vector<std::string> mentioned_participants(std::string_view text);

// A copy of the text in which each whole mention link, from its unescaped "[" through ")", is
// replaced by what `replace` answers for (label, participant key); nothing keeps the link as it is.
[[nodiscard]] std::string rewrite_mention_links(
    std::string_view text,
    const std::function<std::optional<std::string>(std::string_view label, std::string_view key)>& replace);

}  // namespace ruk::conversations
