#include "ruk/base/ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ruk {
namespace {

std::int64_t millis_of(const UuidBytes& b) {
  std::int64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | b[i];
  return ms;
}

// Guards against ids that sort out of creation order (paging by id would skip or repeat rows).
TEST(UuidV7, IdsMadeInOneMillisecondIncreaseStrictly) {
  UuidV7Generator gen;
  std::string previous;
  for (int i = 0; i < 1000; ++i) {
    const auto id = uuid_to_string(gen.next(1'700'000'000'000));
    EXPECT_GT(id, previous);
    previous = id;
  }
}

// Guards against a clock stepped back making new ids sort before old ones.
TEST(UuidV7, ClockSteppedBackStillIncreases) {
  UuidV7Generator gen;
  const auto before = uuid_to_string(gen.next(1'700'000'001'000));
  const auto after = uuid_to_string(gen.next(1'700'000'000'000));  // one second earlier
  EXPECT_GT(after, before);
}

TEST(UuidV7, CarriesTheTimeVersionAndVariant) {
  UuidV7Generator gen;
  const auto bytes = gen.next(0x0123456789AB);
  EXPECT_EQ(millis_of(bytes), 0x0123456789AB);
  const auto id = uuid_to_string(bytes);
  EXPECT_TRUE(is_canonical_uuid(id));
  EXPECT_EQ(id.substr(0, 13), "01234567-89ab");
  EXPECT_EQ(id[14], '7');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

TEST(UuidV7, ProcessGeneratorIsStrictlyIncreasingAndWellFormed) {
  std::vector<std::string> ids;
  for (int i = 0; i < 2000; ++i) ids.push_back(new_uuid_v7_string());
  for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]);
  for (const auto& id : ids) {
    ASSERT_EQ(id[14], '7');
    ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos);
  }
}

TEST(UuidV4, IsRandomAndWellFormed) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto id = new_uuid_v4_string();
    EXPECT_TRUE(is_canonical_uuid(id)) << id;
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, CanonicalFormCheck) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"01890a5d-ac96-774b-bcce-b302099a8057", true},
      {"01890A5D-AC96-774B-BCCE-B302099A8057", false},
      {"01890a5dac96774bbcceb302099a8057", false},
      {"01890a5d-ac96-774b-bcce-b302099a805", false},
      {"01890a5d-ac96-774b-bcce_b302099a8057", false},
      {"g1890a5d-ac96-774b-bcce-b302099a8057", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_canonical_uuid(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace ruk
