// The small value types of the index: the languages it stems, the kinds of document it holds, the
// principals that may read a document, the scopes of mass deletions, and their names. Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruk::index {

// The languages with stemmed fields, in the order of their fields. kEn is the fallback wherever a
// language is unknown.
enum class Lang : std::uint8_t { kEn, kDe, kFr, kEs, kIt, kEl, kHu };
inline constexpr std::array<Lang, 7> kLangs = {Lang::kEn, Lang::kDe, Lang::kFr, Lang::kEs,
                                               Lang::kIt, Lang::kEl, Lang::kHu};
[[nodiscard]] std::string_view lang_code(Lang lang);
// "en" ... "hu", exactly; none otherwise.
[[nodiscard]] std::optional<Lang> parse_lang(std::string_view code);
// A language of any value: one outside the seven is English.
[[nodiscard]] Lang lang_or_english(Lang lang);

enum class DocKind : std::uint8_t { kFile, kFolder, kFileContent, kConversation, kMessage };
inline constexpr std::array<DocKind, 5> kDocKinds = {DocKind::kFile, DocKind::kFolder, DocKind::kFileContent,
                                                     DocKind::kConversation, DocKind::kMessage};
[[nodiscard]] std::string_view doc_kind_name(DocKind kind);
[[nodiscard]] std::optional<DocKind> parse_doc_kind(std::string_view name);

enum class ReaderKind : std::uint8_t { kWorkspace, kChannel, kUser, kServiceIdentity };
[[nodiscard]] std::string_view reader_kind_name(ReaderKind kind);
[[nodiscard]] std::optional<ReaderKind> parse_reader_kind(std::string_view name);

// One principal allowed to read a document.
struct Reader {
  ReaderKind kind = ReaderKind::kWorkspace;
  std::string id;
  friend bool operator==(const Reader&, const Reader&) = default;
};
// The reader's term in the `readers` field: "ws:", "ch:", "u:" or "si:" followed by the id.
[[nodiscard]] std::string reader_term(const Reader& reader);

// The field a mass deletion matches on.
enum class DeleteScope : std::uint8_t { kConversation, kChannel, kWorkspace, kEntry };

enum class SearchSort : std::uint8_t { kRelevance, kRecent };
[[nodiscard]] std::string_view search_sort_name(SearchSort sort);
[[nodiscard]] std::optional<SearchSort> parse_search_sort(std::string_view name);

}  // namespace ruk::index
