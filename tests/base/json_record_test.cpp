// The generic record codec: one description per record gives key order, absent/null/value,
// defaults, the array form, nested records, vectors, maps, enumerations, leaf types with their own
// form and fields stored in a form of their own; unknown keys are skipped or refused.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ruk/base/json.hpp"
#include "ruk/base/json_record_codec.hpp"

namespace ruk::json {
namespace {

enum class Colour { kRed, kDarkBlue };
constexpr std::array<std::string_view, 2> kColourWords{"red", "dark_blue"};
constexpr std::span<const std::string_view> json_enum_words(Colour) { return kColourWords; }

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
RUK_DESCRIBE_RECORD(Point, x, y);

// A leaf stored as its text, which must be upper case.
struct Code {
  std::string text;
  friend bool operator==(const Code&, const Code&) = default;
};

void json_read(FieldReader& r, std::string_view key, const boost::json::value& v, Code& out) {
  if (r.read(key, v, out.text) && out.text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
    r.fault("not a code");
  }
}

boost::json::value json_write(const Code& code) { return boost::json::value(code.text); }

struct Sample {
  std::string name;
  std::optional<std::string> note;
  std::optional<std::string> tag;
  std::uint32_t count = 7;
  bool on = true;
  bool flag = false;
  Colour colour = Colour::kRed;
  std::optional<Point> at;
  std::vector<Point> path;
  std::map<std::string, Colour> palette;
  std::string bytes;
  std::string extra = "null";
  std::optional<Code> code;
  friend bool operator==(const Sample&, const Sample&) = default;
};
RUK_DESCRIBE_RECORD(Sample, name, note, tag, count, on, flag, colour, at, path, palette, bytes, extra, code);

constexpr auto json_field_forms(const Sample*) {
  return std::tuple{field(&Sample::tag, Presence::kOmitNone),
                    field(&Sample::count, Presence::kDefault),
                    field(&Sample::on, Presence::kDefaultOrNull),
                    field(&Sample::flag, Presence::kOmitDefault),
                    field(&Sample::path, Presence::kDefault),
                    field(&Sample::palette, Presence::kDefault),
                    field(&Sample::bytes, Presence::kDefault, Shape::kBytes),
                    field(&Sample::extra, Presence::kDefault, Shape::kJsonText),
                    field(&Sample::code, Presence::kDefault)};
}

// A request-like record: unknown keys refused, no array form.
struct Strict {
  std::string a;
  std::optional<bool> b;
  friend bool operator==(const Strict&, const Strict&) = default;
};
RUK_DESCRIBE_RECORD(Strict, a, b);
constexpr RecordOptions json_record_options(const Strict*) { return {.refuse_unknown_keys = true, .array_form = false}; }

// A level kept under two keys: "high" is written as "low" plus a flag, for older readers.
enum class Level { kLow, kHigh };
constexpr std::array<std::string_view, 2> kLevelWords{"low", "high"};
constexpr std::span<const std::string_view> json_enum_words(Level) { return kLevelWords; }

struct Split {
  std::optional<Level> level;
  friend bool operator==(const Split&, const Split&) = default;
};
RUK_DESCRIBE_RECORD(Split, level);

void read_level(FieldReader& r, std::string_view key, std::optional<Level>& out) {
  const bool high = r.has("high") && r.boolean("high");
  out = r.opt_enumeration<Level>(key);
  if (high) out = Level::kHigh;
}

void write_level(boost::json::object& o, std::string_view key, const std::optional<Level>& level) {
  o[key] = level ? boost::json::value("low") : boost::json::value(nullptr);
  if (level == Level::kHigh) o["high"] = true;
}

constexpr auto json_field_forms(const Split*) { return std::tuple{custom_field(&Split::level, read_level, write_level)}; }

// Words each fault with the parts the codec hands over, so the tests see what it reported.
class TestDialect : public Dialect {
 public:
  explicit TestDialect(bool missing_yields) : missing_yields_(missing_yields) {}
  bool missing_yields_to_faults() const override { return missing_yields_; }
  std::string not_a_record(const boost::json::value& found, std::string_view record) const override {
    return fmt::format("{} is not {}", json::write(found), record);
  }
  std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) const override {
    return fmt::format("unknown {} of {}", key, fields.size());
  }
  std::string wrong_type(std::string_view key, const boost::json::value& found, Want want) const override {
    return fmt::format("{}: {} is not {}", key, json::write(found), kind(want));
  }
  std::string wrong_item_type(std::string_view key, const boost::json::value& item, Want item_want,
                              Want container) const override {
    return fmt::format("{}: item {} is not {} in {}", key, json::write(item), kind(item_want), kind(container));
  }
  std::string null_value(std::string_view key, Want want) const override {
    return fmt::format("{}: null is not {}", key, kind(want));
  }
  std::string out_of_range(std::string_view key, const boost::json::value& found, Want want) const override {
    return fmt::format("{}: {} is out of {}", key, json::write(found), kind(want));
  }
  std::string bad_date_time(std::string_view key, std::string_view text) const override {
    return fmt::format("{}: bad time {}", key, text);
  }
  std::string unknown_variant(std::string_view key, std::string_view word,
                              std::span<const std::string_view> words) const override {
    return fmt::format("{}: {} is none of {}", key, word, words.size());
  }
  std::string nested(std::string_view key, std::string_view inner) const override {
    return fmt::format("{}.{}", key, inner);
  }

 private:
  static std::string kind(Want want) {
    static constexpr std::array<std::string_view, 16> kNames{
        "string", "boolean", "i32", "u32", "i64", "u64", "byte", "date-time",
        "word",   "json",    "record", "map", "array", "strings", "records", "bytes"};
    std::string out(kNames[static_cast<std::size_t>(want.kind)]);
    if (!want.record.empty()) out += " " + std::string(want.record);
    return out;
  }
  bool missing_yields_;
};

const TestDialect kStored(true);
const TestDialect kInOrder(false);

template <class T>
Result<T, std::string> read_text(std::string_view text, const Dialect& dialect = kStored) {
  auto value = json::parse(text);
  if (!value) return fail(value.error().message);
  return read_record<T>(*value, dialect);
}

Sample full_sample() {
  Sample s;
  s.name = "n";
  s.note = "a note";
  s.tag = "t";
  s.count = 3;
  s.on = false;
  s.flag = true;
  s.colour = Colour::kDarkBlue;
  s.at = Point{1, -2};
  s.path = {Point{3, 4}};
  s.palette = {{"b", Colour::kRed}, {"a", Colour::kDarkBlue}};
  s.bytes = std::string("\x00\xff", 2);
  s.extra = R"({"k":[1,true]})";
  s.code = Code{"AB"};
  return s;
}

// Keys come in declared order; none is null unless left out; a default-valued flag is left out.
TEST(JsonRecord, WritesInDeclaredOrderAndReadsBack) {
  const Sample full = full_sample();
  const std::string full_text =
      R"({"name":"n","note":"a note","tag":"t","count":3,"on":false,"flag":true,"colour":"dark_blue",)"
      R"("at":{"x":1,"y":-2},"path":[{"x":3,"y":4}],"palette":{"a":"dark_blue","b":"red"},"bytes":[0,255],)"
      R"("extra":{"k":[1,true]},"code":"AB"})";
  EXPECT_EQ(try_record_text(full).value(), full_text);
  EXPECT_EQ(read_text<Sample>(full_text).value(), full);

  Sample bare;
  bare.name = "n";
  const std::string bare_text =
      R"({"name":"n","note":null,"count":7,"on":true,"colour":"red","at":null,"path":[],"palette":{},)"
      R"("bytes":[],"extra":null,"code":null})";
  EXPECT_EQ(try_record_text(bare).value(), bare_text);
  EXPECT_EQ(read_text<Sample>(bare_text).value(), bare);

  bare.extra = "{bad";
  EXPECT_EQ(try_record_text(bare).error(), "cannot write field `extra`: syntax error at offset 1");
  EXPECT_EQ(record_text(Point{5, 6}), R"({"x":5,"y":6})");
}

// Absent, null and a value are three different things, and each presence treats them its way.
TEST(JsonRecord, AbsentNullAndValue) {
  struct Case {
    std::string members;  // after "name" and "colour"
    std::string outcome;  // a fault, or "" when the body reads
  };
  const Case cases[] = {
      {"", ""},
      {R"(,"note":null,"tag":null,"at":null,"code":null)", ""},
      {R"(,"count":null)", "count: null is not u32"},
      {R"(,"on":null,"flag":null,"path":[],"unknown":[1])", ""},
      {R"(,"path":null)", "path: null is not records Point"},
      {R"(,"extra":null)", ""},
      {R"(,"count":4294967296)", "count: 4294967296 is out of u32"},
      {R"(,"count":-1)", "count: -1 is out of u32"},
      {R"(,"count":"1")", R"(count: "1" is not u32)"},
      {R"(,"on":1)", "on: 1 is not boolean"},
      {R"(,"at":{"x":1})", "at.missing field `y`"},
      {R"(,"at":{"x":1,"y":2147483648})", "at.y: 2147483648 is out of i32"},
      {R"(,"at":"here")", R"(at: "here" is not record Point)"},
      {R"(,"path":[{"x":1,"y":2},5])", "path: item 5 is not record Point in records Point"},
      {R"(,"palette":{"a":"green"})", "palette: green is none of 2"},
      {R"(,"palette":[])", "palette: [] is not map"},
      {R"(,"bytes":[1,256])", "bytes: 256 is out of byte"},
      {R"(,"bytes":"AQ==")", R"(bytes: "AQ==" is not bytes)"},
      {R"(,"code":"ab")", "not a code"},
      {R"(,"code":1)", "code: 1 is not string"},
  };
  for (const auto& c : cases) {
    const auto read = read_text<Sample>(R"({"name":"n","colour":"red")" + c.members + "}");
    EXPECT_EQ(read ? std::string() : read.error(), c.outcome) << c.members;
  }
  const auto defaults = read_text<Sample>(R"({"name":"n","colour":"red","on":null,"extra":null})").value();
  EXPECT_EQ(defaults.count, 7u);
  EXPECT_TRUE(defaults.on);
  EXPECT_EQ(defaults.extra, "null");
}

// Which fault is reported: a dialect either lets a present value's fault win over a missing field,
// or reports whichever comes first in field order.
TEST(JsonRecord, FaultPrecedenceFollowsTheDialect) {
  const std::string body = R"({"colour":"blue"})";
  EXPECT_EQ(read_text<Sample>(body, kStored).error(), "colour: blue is none of 2");
  EXPECT_EQ(read_text<Sample>(body, kInOrder).error(), "missing field `name`");
  EXPECT_EQ(read_text<Sample>(R"({"name":"n"})", kStored).error(), "missing field `colour`");
  EXPECT_EQ(read_text<Sample>(R"({"name":1,"colour":2})", kInOrder).error(), "name: 1 is not string");
}

// A JSON array of the field values in key order reads like the object; it may stop only where
// every remaining field has a default.
TEST(JsonRecord, ArrayForm) {
  const auto read = read_text<Sample>(R"(["n",null,"t",3,false,true,"dark_blue",[1,-2]])");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->at, (Point{1, -2}));
  EXPECT_EQ(read->count, 3u);
  EXPECT_EQ(read->extra, "null");
  EXPECT_EQ(read_text<Sample>(R"(["n",null,"t",3,false,true,"red"])").error(),
            "invalid length 7, expected struct Sample with 13 elements");
  EXPECT_EQ(read_text<Point>("[]").error(), "invalid length 0, expected struct Point with 2 elements");
  EXPECT_EQ(read_text<Point>("[1,2,3]").error(), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(read_text<Point>(R"(["1",2])").error(), R"(x: "1" is not i32)");
  EXPECT_EQ(read_text<Point>(R"("p")").error(), R"("p" is not Point)");
}

// A record may refuse unknown keys and the array form.
TEST(JsonRecord, StrictRecords) {
  EXPECT_EQ(read_text<Strict>(R"({"a":"x","b":null})").value(), (Strict{"x", std::nullopt}));
  EXPECT_EQ(read_text<Strict>(R"({"a":"x","c":1})").error(), "unknown c of 2");
  EXPECT_EQ(read_text<Strict>(R"(["x"])").error(), R"(["x"] is not Strict)");
  EXPECT_EQ(read_text<Strict>(R"({"a":"x","a":"y"})").error(), "duplicate field `a`");
}

// A change to a record: an absent field keeps its value, null clears it, a value sets it.
struct Patch {
  std::optional<std::optional<std::string>> note;
  friend bool operator==(const Patch&, const Patch&) = default;
};
RUK_DESCRIBE_RECORD(Patch, note);
constexpr auto json_field_forms(const Patch*) { return std::tuple{field(&Patch::note, Presence::kOmitNone)}; }

TEST(JsonRecord, PatchFieldsTellNullFromAbsence) {
  const std::optional<std::string> cleared;
  EXPECT_EQ(read_text<Patch>("{}").value(), Patch{});
  EXPECT_EQ(read_text<Patch>(R"({"note":null})").value(), Patch{cleared});
  EXPECT_EQ(read_text<Patch>(R"({"note":"n"})").value(), Patch{std::optional<std::string>("n")});
  EXPECT_EQ(read_text<Patch>(R"({"note":1})").error(), "note: 1 is not string");
  EXPECT_EQ(record_text(Patch{}), "{}");
  EXPECT_EQ(record_text(Patch{cleared}), R"({"note":null})");
}

// A field in a form of its own reads and writes the enclosing object, here under two keys.
TEST(JsonRecord, FieldsInAFormOfTheirOwn) {
  EXPECT_EQ(record_text(Split{Level::kHigh}), R"({"level":"low","high":true})");
  EXPECT_EQ(record_text(Split{std::nullopt}), R"({"level":null})");
  EXPECT_EQ(read_text<Split>(R"({"level":"low","high":true})").value(), Split{Level::kHigh});
  EXPECT_EQ(read_text<Split>(R"({"level":"low"})").value(), Split{Level::kLow});
  EXPECT_EQ(read_text<Split>(R"({"level":"mid"})").error(), "level: mid is none of 2");
}

// Fields left out when they hold their default: an optional's none is never written as null, and
// a list left out when empty still refuses null. A list of JSON values keeps each as its text.
struct Sparse {
  std::optional<std::string> hint;
  std::vector<Point> marks;
  std::vector<std::string> values;  // JSON texts
  friend bool operator==(const Sparse&, const Sparse&) = default;
};
RUK_DESCRIBE_RECORD(Sparse, hint, marks, values);
constexpr auto json_field_forms(const Sparse*) {
  return std::tuple{field(&Sparse::hint, Presence::kOmitDefault), field(&Sparse::marks, Presence::kOmitDefaultNoNull),
                    field(&Sparse::values, Presence::kDefault, Shape::kJsonText)};
}

TEST(JsonRecord, DefaultsLeftOutAndListsOfJsonValues) {
  EXPECT_EQ(try_record_text(Sparse{}).value(), R"({"values":[]})");
  const Sparse full{"h", {Point{1, 2}}, {R"("a")", R"({"b":[1,null]})"}};
  const std::string text = R"({"hint":"h","marks":[{"x":1,"y":2}],"values":["a",{"b":[1,null]}]})";
  EXPECT_EQ(try_record_text(full).value(), text);
  EXPECT_EQ(read_text<Sparse>(text).value(), full);
  EXPECT_EQ(read_text<Sparse>(R"({"hint":null,"values":[ 1 , "x" ]})").value(), (Sparse{{}, {}, {"1", R"("x")"}}));
  EXPECT_EQ(read_text<Sparse>(R"({"marks":null})").error(), "marks: null is not records Point");
  EXPECT_EQ(read_text<Sparse>(R"({"values":{}})").error(), "values: {} is not array");
  EXPECT_EQ(read_text<Sparse>("[]").value(), Sparse{});
  EXPECT_TRUE(try_record_text(Sparse{{}, {}, {"{"}}).error().starts_with("cannot write field `values`"));
}

}  // namespace
}  // namespace ruk::json
