#include "ruk/index/schema.hpp"

namespace ruk::index::schema {

namespace {

struct FieldSpec {
  std::string_view name;
  std::string_view type_and_options;
  std::string_view prefix;  // empty for numeric fields
};

// Whole-value fields are one term each ("raw"); analysed texts carry positions.
constexpr std::array<FieldSpec, kFieldCount> kFields = {{
    {"id", "text:raw,stored,fast", "Q:"},
    {"kind", "text:raw,stored,fast", "K:"},
    {"workspace_id", "text:raw,stored,fast", "W:"},
    {"entry_id", "text:raw,stored,fast", "E:"},
    {"conversation_id", "text:raw,stored,fast", "C:"},
    {"channel_id", "text:raw,stored,fast", "H:"},
    {"message_id", "text:raw,stored,fast", "M:"},
    {"readers", "text:raw,multi", "R:"},
    {"author", "text:raw,stored,fast", "A:"},
    {"status", "text:raw", "S:"},
    {"created_at", "i64:indexed,stored,fast", ""},
    {"updated_at", "i64:indexed,stored,fast", ""},
    {"revision", "u64:indexed,stored,fast", ""},
    {"edited_at", "i64:indexed,stored,fast", ""},
    {"title", "text:ruk_folded,positions,norms,stored", "T:"},
    {"path", "text:ruk_folded,positions,norms,stored", "P:"},
    {"body", "text:ruk_folded,positions,norms,stored", "B:"},
    {"title_en", "text:ruk_stem_en,positions,norms", "Ten:"},
    {"body_en", "text:ruk_stem_en,positions,norms", "Ben:"},
    {"title_de", "text:ruk_stem_de,positions,norms", "Tde:"},
    {"body_de", "text:ruk_stem_de,positions,norms", "Bde:"},
    {"title_fr", "text:ruk_stem_fr,positions,norms", "Tfr:"},
    {"body_fr", "text:ruk_stem_fr,positions,norms", "Bfr:"},
    {"title_es", "text:ruk_stem_es,positions,norms", "Tes:"},
    {"body_es", "text:ruk_stem_es,positions,norms", "Bes:"},
    {"title_it", "text:ruk_stem_it,positions,norms", "Tit:"},
    {"body_it", "text:ruk_stem_it,positions,norms", "Bit:"},
    {"title_el", "text:ruk_stem_el,positions,norms", "Tel:"},
    {"body_el", "text:ruk_stem_el,positions,norms", "Bel:"},
    {"title_hu", "text:ruk_stem_hu,positions,norms", "Thu:"},
    {"body_hu", "text:ruk_stem_hu,positions,norms", "Bhu:"},
}};

std::string build_descriptor() {
  std::string out = "ruk-index/2\n";
  for (const auto& field : kFields) {
    out.append(field.name).append(" ").append(field.type_and_options).append("\n");
  }
  return out;
}

constexpr char kText = 't';
constexpr char kSigned = 'i';
constexpr char kUnsigned = 'u';

void put_u64(std::string& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint64_t get_u64(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::optional<std::uint64_t> get_varint(std::string_view data, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64 && at < data.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(data[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

const std::string& descriptor() {
  static const std::string text = build_descriptor();
  return text;
}

std::string_view prefix(Field field) { return kFields[static_cast<std::size_t>(field)].prefix; }

Field stemmed_title(Lang lang) {
  return static_cast<Field>(static_cast<std::size_t>(Field::kTitleEn) + 2 * static_cast<std::size_t>(lang_or_english(lang)));
}

Field stemmed_body(Lang lang) {
  return static_cast<Field>(static_cast<std::size_t>(Field::kBodyEn) + 2 * static_cast<std::size_t>(lang_or_english(lang)));
}

std::string sortable(std::int64_t value) {
  std::string out;
  put_u64(out, static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63));
  return out;
}

std::string sortable(std::uint64_t value) {
  std::string out;
  put_u64(out, value);
  return out;
}

std::optional<std::int64_t> from_sortable(std::string_view bytes) {
  if (bytes.size() != 8) return std::nullopt;
  return static_cast<std::int64_t>(get_u64(bytes) ^ (std::uint64_t{1} << 63));
}

std::optional<std::string> StoredFields::text(Field field) const {
  const auto& value = get(field);
  if (!value) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&*value)) return *s;
  return std::nullopt;
}

std::optional<std::int64_t> StoredFields::i64(Field field) const {
  const auto& value = get(field);
  if (!value) return std::nullopt;
  if (const auto* n = std::get_if<std::int64_t>(&*value)) return *n;
  return std::nullopt;
}

std::optional<std::uint64_t> StoredFields::u64(Field field) const {
  const auto& value = get(field);
  if (!value) return std::nullopt;
  if (const auto* n = std::get_if<std::uint64_t>(&*value)) return *n;
  return std::nullopt;
}

std::string encode_stored(const StoredFields& fields) {
  std::string out;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const auto& value = fields.values[i];
    if (!value) continue;
    out.push_back(static_cast<char>(i));
    if (const auto* s = std::get_if<std::string>(&*value)) {
      out.push_back(kText);
      put_varint(out, s->size());
      out.append(*s);
    } else if (const auto* n = std::get_if<std::int64_t>(&*value)) {
      out.push_back(kSigned);
      put_u64(out, static_cast<std::uint64_t>(*n));
    } else {
      out.push_back(kUnsigned);
      put_u64(out, std::get<std::uint64_t>(*value));
    }
  }
  return out;
}

StoredFields decode_stored(std::string_view data) {
  StoredFields fields;
  std::size_t at = 0;
  while (at + 2 <= data.size()) {
    const auto number = static_cast<unsigned char>(data[at]);
    const char type = data[at + 1];
    at += 2;
    if (number >= kFieldCount) break;
    if (type == kText) {
      const auto length = get_varint(data, at);
      if (!length || *length > data.size() - at) break;
      fields.values[number] = std::string(data.substr(at, *length));
      at += *length;
    } else if (type == kSigned || type == kUnsigned) {
      if (data.size() - at < 8) break;
      const std::uint64_t raw = get_u64(data.substr(at, 8));
      at += 8;
      if (type == kSigned) {
        fields.values[number] = static_cast<std::int64_t>(raw);
      } else {
        fields.values[number] = raw;
      }
    } else {
      break;
    }
  }
  return fields;
}

}  // namespace ruk::index::schema
