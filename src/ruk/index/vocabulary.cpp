#include "ruk/index/vocabulary.hpp"

namespace ruk::index {

namespace {

constexpr std::array<std::string_view, 7> kLangCodes = {"en", "de", "fr", "es", "it", "el", "hu"};
constexpr std::array<std::string_view, 5> kKindNames = {"file", "folder", "file_content", "conversation", "message"};
constexpr std::array<std::string_view, 4> kReaderKindNames = {"workspace", "channel", "user", "service_identity"};
constexpr std::array<std::string_view, 4> kReaderPrefixes = {"ws:", "ch:", "u:", "si:"};

template <class E, std::size_t N>
std::optional<E> parse_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

Lang lang_or_english(Lang lang) {
  return static_cast<std::size_t>(lang) < kLangCodes.size() ? lang : Lang::kEn;
}

std::string_view lang_code(Lang lang) { return kLangCodes[static_cast<std::size_t>(lang_or_english(lang))]; }

std::optional<Lang> parse_lang(std::string_view code) { return parse_name<Lang>(kLangCodes, code); }

std::string_view doc_kind_name(DocKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

std::optional<DocKind> parse_doc_kind(std::string_view name) { return parse_name<DocKind>(kKindNames, name); }

std::string_view reader_kind_name(ReaderKind kind) { return kReaderKindNames.at(static_cast<std::size_t>(kind)); }

std::optional<ReaderKind> parse_reader_kind(std::string_view name) {
  return parse_name<ReaderKind>(kReaderKindNames, name);
}

std::string reader_term(const Reader& reader) {
  return std::string(kReaderPrefixes.at(static_cast<std::size_t>(reader.kind))) + reader.id;
}

std::string_view search_sort_name(SearchSort sort) { return sort == SearchSort::kRecent ? "recent" : "relevance"; }

std::optional<SearchSort> parse_search_sort(std::string_view name) {
  if (name == "relevance") return SearchSort::kRelevance;
  if (name == "recent") return SearchSort::kRecent;
  return std::nullopt;
}

}  // namespace ruk::index
