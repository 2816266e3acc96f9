// Content responses and shared views, and localised texts.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "router_fixture.hpp"
#include "ruk/api/http/content.hpp"
#include "ruk/api/http/json_text.hpp"
#include "ruk/api/http/localised_text.hpp"

namespace ruk::api {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(Content, RangeHeaders) {
  EXPECT_EQ(content_range_headers(1000, std::nullopt), (Pairs{{"accept-ranges", "bytes"}, {"content-length", "1000"}}));
  EXPECT_EQ(content_range_headers(1000, ByteRange{0, 0}),
            (Pairs{{"accept-ranges", "bytes"}, {"content-length", "1"}, {"content-range", "bytes 0-0/1000"}}));
  EXPECT_EQ(content_range_headers(1000, ByteRange{500, 999}),
            (Pairs{{"accept-ranges", "bytes"}, {"content-length", "500"}, {"content-range", "bytes 500-999/1000"}}));
}

TEST(Content, DownloadQueryAndErrors) {
  auto inline_request = testing::make_request("GET", "/v1/share/t/content?disposition=inline&other=1");
  EXPECT_EQ(read_share_download_query(inline_request)->disposition, Disposition::kInline);
  auto bad = testing::make_request("GET", "/v1/share/t/content?disposition=download");
  EXPECT_EQ(read_share_download_query(bad).error().code, "invalid_query");

  ApiError range = new_api_error(416, "range_not_satisfiable", "the file has 10 bytes");
  range.details = boost::json::object{{"size_bytes", 10}};
  auto response = content_error_response(range);
  EXPECT_EQ(response.headers.get("content-range"), "bytes */10");
  EXPECT_EQ(content_error_response(new_api_error(409, "file_scanning", "x")).headers.get("retry-after"), "5");
}

TEST(Content, SharedItemViews) {
  SharedItem item{"file", "anyone", "view", std::nullopt, false, "Acme", "report.pdf",
                  SharedFile{"f1", "report.pdf", 12, "application/pdf", 3, Instant::from_unix_seconds(0), true, "clean"},
                  std::nullopt, std::nullopt, "grant-1"};
  auto open = shared_item_json(item);
  EXPECT_EQ(open.at("file").at("size_bytes"), 12);
  EXPECT_EQ(open.at("file").at("updated_at"), "1970-01-01T00:00:00Z");
  EXPECT_EQ(open.at("grant"), "grant-1");
  EXPECT_TRUE(open.at("expires_at").is_null());

  item.locked = true;
  auto locked = shared_item_response(item);
  EXPECT_EQ(locked.status, 200);
  EXPECT_EQ(testing::body_text(locked),
            R"({"access":"view","app":null,"audience":"anyone","expires_at":null,"file":null,"folder":null,"kind":"file","locked":true,"name":null,"organisation_name":"Acme"})");
}

TEST(LocalisedTexts, PickingAndFallbacks) {
  LocalisedText text{"Hello", "", "Bonjour", "Hola", "Ciao", "", "Szia"};
  EXPECT_EQ(localized_text(text, Locale::kEl), "Hello");
  EXPECT_EQ(localized_text(text, Locale::kHu), "Szia");
  EXPECT_EQ(localized_text(text, Locale::kDe), "");
  EXPECT_EQ(localized_text(text, *parse_locale(normalize_locale("pt-BR"))), "Hello");
  EXPECT_EQ(normalize_locale(" FR_ca "), "fr");
  EXPECT_EQ(normalize_locale(std::nullopt), "en");
  EXPECT_EQ(parse_locale(" DE "), Locale::kDe);
  EXPECT_EQ(parse_locale("de-DE"), std::nullopt);
  auto same = same_text_all_locales("x");
  for (auto l : {Locale::kEn, Locale::kDe, Locale::kFr, Locale::kEs, Locale::kIt, Locale::kEl, Locale::kHu}) {
    EXPECT_EQ(localized_text(same, l), "x");
  }
  EXPECT_EQ(localised_text_from_json(boost::json::parse(R"({"en":"a","de":"b","fr":"c","es":"d"})")).error(),
            "missing field `it`");
  auto read = localised_text_from_json(boost::json::parse(R"({"en":"a","de":"b","fr":"c","es":"d","it":"e"})"));
  EXPECT_EQ(read->el, "");
}

}  // namespace
}  // namespace ruk::api
