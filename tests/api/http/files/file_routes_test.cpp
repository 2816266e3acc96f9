// The file routes: the header rules they read by hand, and a file uploaded, listed and downloaded
// (whole, by range, conditionally) through the Local organisation's router on a data directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <thread>

#include "core/store/temp_dir.hpp"
#include "ruk/api/http/files/file_routes.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/scan_results.hpp"
#include "ruk/local/local_organisation.hpp"

namespace ruk::api::files {
namespace {

TEST(FileRouteHeaders, ContentLength) {
  const std::pair<std::optional<std::string_view>, std::optional<std::uint64_t>> cases[] = {
      {"5", 5},           {"+5", 5},       {" 12 ", 12},          {"+", std::nullopt}, {"-1", std::nullopt},
      {"1x", std::nullopt}, {std::nullopt, std::nullopt}, {"\x01" "1", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [header, expected] : cases) EXPECT_EQ(usable_content_length(header), expected) << header.value_or("none");
}

TEST(FileRouteHeaders, Range) {
  struct Case {
    std::optional<std::string_view> header;
    std::optional<std::uint64_t> first, last;
    bool honoured;
  };
  const Case cases[] = {
      {"bytes=0-3", 0, 3, true},        {"bytes= 2 - +5 ", 2, 5, true}, {"bytes=4-", 4, std::nullopt, true},
      {"bytes=-3", std::nullopt, 3, true}, {"bytes=5-2", {}, {}, false}, {"bytes=0-1,3-4", {}, {}, false},
      {"items=0-1", {}, {}, false},     {"bytes=a-1", {}, {}, false},   {std::nullopt, {}, {}, false},
  };
  for (const auto& c : cases) {
    const auto range = parse_range_header(c.header);
    ASSERT_EQ(range.has_value(), c.honoured) << c.header.value_or("none");
    if (!range) continue;
    EXPECT_EQ(range->first, c.first) << *c.header;
    EXPECT_EQ(range->last, c.last) << *c.header;
  }
}

TEST(FileRouteHeaders, Disposition) {
  EXPECT_EQ(content_disposition(true, "image/PNG; x=1", "a b.png"),
            "inline; filename=\"a b.png\"; filename*=UTF-8''a%20b.png");
  EXPECT_EQ(content_disposition(true, "text/html", "page.html"),
            "attachment; filename=\"page.html\"; filename*=UTF-8''page.html");
  EXPECT_EQ(content_disposition(false, "text/plain", "r\xC3\xA9sum\xC3\xA9 \"1\".txt"),
            "attachment; filename=\"r_sum_ _1_.txt\"; filename*=UTF-8''r%C3%A9sum%C3%A9%20%221%22.txt");
}

class FileRoutesLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    local::LocalStartOptions options;
    options.data_dir = dir_.path() / "local";
    options.env = [](std::string_view name) -> std::optional<std::string> {
      if (name == "USER") return std::string("ada");
      return std::nullopt;
    };
    auto opened = local::open_local_organisation(std::move(options));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    org_ = *opened;
    base_ = "/v1/organisations/" + org_->owner().organisation_id + "/spaces/" + org_->owner().default_space_id;
  }

  Response send(std::string method, const std::string& target, Body body = {},
                std::vector<std::pair<std::string, std::string>> headers = {}) {
    Request request;
    request.method = std::move(method);
    request.target = target;
    request.headers.set("Authorization", org_->authorization(Instant::from_unix_seconds(0)).value());
    request.headers.set("Origin", "ruk://localhost");
    for (auto& [name, value] : headers) request.headers.set(name, std::move(value));
    request.body = std::move(body);
    return org_->router().handle(std::move(request));
  }

  static std::string body_of(Response& response) {
    if (!response.body.is_stream()) return response.body.bytes();
    return response.body.read_all(1 << 20).value();
  }

  boost::json::value json_of(Response& response) { return json::parse(body_of(response)).value(); }

  store::testing::TempDir dir_;
  std::shared_ptr<local::LocalOrganisation> org_;
  std::string base_;
};

// The main road: refusals decided from the head, an upload, its listing and its download whole,
// by range and conditionally, with the safety headers.
TEST_F(FileRoutesLocal, UploadListAndDownload) {
  auto no_length = send("POST", base_ + "/files?name=notes.txt", Body::from_stream(stream_of_chunks({"hello"})));
  EXPECT_EQ(no_length.status, 411) << body_of(no_length);
  auto no_name = send("POST", base_ + "/files", "hello", {{"Content-Length", "5"}});
  EXPECT_EQ(no_name.status, 400);

  auto uploaded = send("POST", base_ + "/files?name=notes.txt", Body::from_stream(stream_of_chunks({"hello ", "world"})),
                       {{"Content-Length", "11"}, {"Content-Type", "text/plain"}});
  ASSERT_EQ(uploaded.status, 201) << body_of(uploaded);
  const auto file = json_of(uploaded).as_object();
  EXPECT_EQ(file.at("space_id"), file.at("workspace_id"));
  EXPECT_EQ(file.at("current_version"), 1);
  const std::string file_id(file.at("id").as_string());

  auto taken = send("POST", base_ + "/files?name=notes.txt", "again", {{"Content-Length", "5"}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(json_of(taken).at("error").at("code"), "name_taken");
  auto renamed = send("POST", base_ + "/files?name=notes.txt&on_conflict=rename", "again", {{"Content-Length", "5"}});
  ASSERT_EQ(renamed.status, 201) << body_of(renamed);
  EXPECT_EQ(json_of(renamed).at("name"), "notes (2).txt");

  auto listed = send("GET", base_ + "/entries");
  ASSERT_EQ(listed.status, 200) << body_of(listed);
  const auto list = json_of(listed).as_object();
  EXPECT_FALSE(list.contains("parent"));
  EXPECT_FALSE(list.contains("next_cursor"));
  EXPECT_EQ(list.at("items").as_array().size(), 2u);
  EXPECT_EQ(list.at("path").as_array().size(), 1u);

  // Marked clean as the organisation's own scan marks it (again, harmlessly, if it did already).
  ASSERT_TRUE(ruk::files::apply_scan_result(*org_->services()->core.file_service, org_->owner().organisation_id,
                                            org_->owner().default_space_id, file_id, 1,
                                            ruk::files::ScanOutcome{ruk::files::ScanClean{}, "test"}));

  auto whole = send("GET", base_ + "/files/" + file_id + "/content");
  ASSERT_EQ(whole.status, 200) << body_of(whole);
  EXPECT_EQ(whole.headers.get("Content-Length"), "11");
  EXPECT_EQ(whole.headers.get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(whole.headers.get("Content-Security-Policy"), "sandbox; default-src 'none'");
  EXPECT_EQ(whole.headers.get("Accept-Ranges"), "bytes");
  const std::string etag(whole.headers.get("ETag").value());
  EXPECT_EQ(body_of(whole), "hello world");

  auto part = send("GET", base_ + "/files/" + file_id + "/content", {}, {{"Range", "bytes=6-"}});
  ASSERT_EQ(part.status, 206);
  EXPECT_EQ(part.headers.get("Content-Range"), "bytes 6-10/11");
  EXPECT_EQ(body_of(part), "world");
  auto suffix = send("GET", base_ + "/files/" + file_id + "/content", {}, {{"Range", "bytes=-5"}});
  ASSERT_EQ(suffix.status, 206);
  EXPECT_EQ(body_of(suffix), "world");
  auto past = send("GET", base_ + "/files/" + file_id + "/content", {}, {{"Range", "bytes=20-"}});
  EXPECT_EQ(past.status, 416);

  auto unchanged = send("GET", base_ + "/files/" + file_id + "/content", {}, {{"If-None-Match", "W/" + etag}});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.headers.get("ETag"), etag);

  auto missing = send("GET", base_ + "/files/nope/content");
  EXPECT_EQ(missing.status, 404);
}

// A folder made and filled, a file read with its record ETag, and new content saved only against
// the version it started from.
TEST_F(FileRoutesLocal, FoldersReadsAndNewVersions) {
  auto bad = send("POST", base_ + "/folders", R"({"name":"Docs","colour":"red"})", {{"Content-Type", "application/json"}});
  EXPECT_EQ(bad.status, 422) << body_of(bad);
  auto made = send("POST", base_ + "/folders", R"({"name":"Docs","parent_id":null})", {{"Content-Type", "application/json"}});
  ASSERT_EQ(made.status, 201) << body_of(made);
  const auto folder = json_of(made).as_object();
  EXPECT_FALSE(made.headers.get("ETag").has_value());
  const std::string folder_id(folder.at("id").as_string());
  EXPECT_EQ(folder.at("path").as_array().size(), 2u);  // the root, then the folder itself
  auto got = send("GET", base_ + "/folders/" + folder_id);
  ASSERT_EQ(got.status, 200) << body_of(got);
  EXPECT_EQ(got.headers.get("ETag"), "\"r1\"");
  EXPECT_EQ(json_of(got).at("name"), "Docs");
  EXPECT_EQ(send("GET", base_ + "/folders/root").status, 404);
  EXPECT_EQ(send("GET", base_ + "/folders/nope").status, 404);

  auto uploaded = send("POST", base_ + "/files?name=plan.md&parent_id=" + folder_id, "v1", {{"Content-Length", "2"}});
  ASSERT_EQ(uploaded.status, 201) << body_of(uploaded);
  const auto file = json_of(uploaded).as_object();
  const std::string file_id(file.at("id").as_string());
  const std::string version_one(file.at("current_version_id").as_string());

  auto read = send("GET", base_ + "/files/" + file_id);
  ASSERT_EQ(read.status, 200) << body_of(read);
  EXPECT_EQ(read.headers.get("ETag"), "\"r" + std::to_string(json_of(read).at("revision").as_int64()) + "\"");
  EXPECT_EQ(json_of(read).at("parent_id").as_string(), folder_id);

  auto listed = send("GET", base_ + "/entries?parent_id=" + folder_id);
  ASSERT_EQ(listed.status, 200);
  const auto list = json_of(listed).as_object();
  EXPECT_EQ(list.at("parent").at("id").as_string(), folder_id);
  EXPECT_EQ(list.at("items").as_array().size(), 1u);

  auto unconditional = send("PUT", base_ + "/files/" + file_id + "/content", "v2", {{"Content-Length", "2"}});
  EXPECT_EQ(unconditional.status, 428) << body_of(unconditional);
  auto saved = send("PUT", base_ + "/files/" + file_id + "/content", "v2",
                    {{"Content-Length", "2"}, {"If-Match", "\"" + version_one + "\""}});
  ASSERT_EQ(saved.status, 200) << body_of(saved);
  EXPECT_EQ(json_of(saved).at("current_version"), 2);
  auto stale = send("PUT", base_ + "/files/" + file_id + "/content", "v3",
                    {{"Content-Length", "2"}, {"If-Match", "\"" + version_one + "\""}});
  EXPECT_EQ(stale.status, 412);
  EXPECT_EQ(json_of(stale).at("error").at("code"), "version_conflict");

  // The history, newest first, one version a page.
  auto first = send("GET", base_ + "/files/" + file_id + "/versions?limit=1");
  ASSERT_EQ(first.status, 200) << body_of(first);
  const auto page = json_of(first).as_object();
  ASSERT_EQ(page.at("items").as_array().size(), 1u);
  EXPECT_EQ(page.at("items").at(0).at("version"), 2);
  EXPECT_EQ(page.at("items").at(0).at("author").at("kind"), "user");
  const std::string next(page.at("next_cursor").as_string());
  auto second = send("GET", base_ + "/files/" + file_id + "/versions?limit=1&cursor=" + next);
  ASSERT_EQ(second.status, 200) << body_of(second);
  EXPECT_EQ(json_of(second).at("items").at(0).at("id").as_string(), version_one);
  EXPECT_FALSE(json_of(second).as_object().contains("next_cursor"));
  EXPECT_EQ(send("GET", base_ + "/files/" + file_id + "/versions?cursor=eyJrIjoieCJ9").status, 422);
}

// The file check's refusals, decided before any text is read, and a draft checked as its kind.
TEST_F(FileRoutesLocal, FileChecks) {
  auto uploaded = send("POST", base_ + "/files?name=notes.txt", "plain", {{"Content-Length", "5"}});
  ASSERT_EQ(uploaded.status, 201);
  const std::string notes_id(json_of(uploaded).at("id").as_string());
  struct Case {
    std::string body;
    std::uint16_t status;
    std::string code;
    std::string field;
  };
  const Case cases[] = {
      {"{}", 422, "validation_failed", "file_id"},
      {R"({"file_id":"x","content":"y"})", 422, "validation_failed", "file_id"},
      {R"({"content":"a: 1","colour":"red"})", 422, "invalid_body", ""},
      {R"({"content":"a: 1","kind":"flow"})", 422, "invalid_body", ""},
      {R"({"content":"a: 1"})", 422, "validation_failed", "kind"},
      {R"({"content":"a: 1","path":"notes/x.txt"})", 422, "validation_failed", "kind"},
      {R"({"file_id":")" + notes_id + R"("})", 422, "not_checkable", ""},
      {R"({"file_id":"nope","kind":"board"})", 404, "not_found", ""},
  };
  for (const auto& c : cases) {
    auto answer = send("POST", base_ + "/file-checks", c.body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(answer.status, c.status) << c.body << " " << body_of(answer);
    const auto error = json_of(answer).at("error").as_object();
    EXPECT_EQ(error.at("code").as_string(), c.code) << c.body;
    if (!c.field.empty()) {
      EXPECT_EQ(error.at("field").as_string(), c.field) << c.body;
    }
  }
  auto draft = send("POST", base_ + "/file-checks", R"({"content":"title: Plans\n","path":"plans.ruk-board.yaml"})",
                    {{"Content-Type", "application/json"}});
  ASSERT_EQ(draft.status, 200) << body_of(draft);
  const auto check = json_of(draft).as_object();
  EXPECT_EQ(check.at("kind"), "board");
  EXPECT_FALSE(check.contains("file_id"));
  EXPECT_EQ(check.at("reference").at("page"), "board-file-reference");
}


class FileChangesLocal : public FileRoutesLocal {
 protected:
  std::string upload(const std::string& name, const std::string& query = "") {
    auto r = send("POST", base_ + "/files?name=" + name + query, "bytes", {{"Content-Length", "5"}});
    EXPECT_EQ(r.status, 201) << body_of(r);
    std::string id(json_of(r).at("id").as_string());
    // Marked clean now, so the organisation's own scan never moves the revision mid-test.
    EXPECT_TRUE(ruk::files::apply_scan_result(*org_->services()->core.file_service, org_->owner().organisation_id,
                                              org_->owner().default_space_id, id, 1,
                                              ruk::files::ScanOutcome{ruk::files::ScanClean{}, "test"}));
    return id;
  }
  // The revision ETag of the file, with a number added to the revision.
  std::string etag(const std::string& id, int added = 0) {
    auto r = send("GET", base_ + "/files/" + id);
    const std::string tag(r.headers.get("ETag").value_or(""));
    return "\"r" + std::to_string(std::stoi(tag.substr(2)) + added) + "\"";
  }
  std::string folder(const std::string& name, const std::string& parent = "root") {
    auto r = send("POST", base_ + "/folders", R"({"name":")" + name + R"(","parent_id":")" + parent + R"("})",
                  {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, 201) << body_of(r);
    return std::string(json_of(r).at("id").as_string());
  }
  Response patch(const std::string& id, const std::string& body, std::vector<std::pair<std::string, std::string>> h = {}) {
    h.emplace_back("Content-Type", "application/json");
    return send("PATCH", base_ + "/files/" + id, body, std::move(h));
  }
  std::vector<std::string> listed_names(const std::string& parent = "root") {
    auto r = send("GET", base_ + "/entries?parent_id=" + parent);
    const auto listing = json_of(r);
    std::vector<std::string> names;
    for (const auto& item : listing.at("items").as_array()) names.emplace_back(item.at("name").as_string());
    return names;
  }
};

// Renames and moves raise the revision once, honour If-Match, keep names unique and move the
// listing rows; a request that names where the file stands writes nothing.
TEST_F(FileChangesLocal, RenameAndMove) {
  const std::string id = upload("a.txt");
  upload("b.txt");
  const std::string docs = folder("docs");

  const std::string r0 = etag(id);
  auto same = patch(id, R"({"name":"  a.txt "})");
  ASSERT_EQ(same.status, 200) << body_of(same);
  EXPECT_EQ(same.headers.get("ETag"), r0);

  auto renamed = patch(id, R"({"name":"c.txt"})", {{"If-Match", "W/" + r0}});
  ASSERT_EQ(renamed.status, 200) << body_of(renamed);
  const std::string r1 = etag(id);
  EXPECT_EQ(renamed.headers.get("ETag"), r1);
  EXPECT_EQ(r1, ruk::files::revision_etag(std::stoi(r0.substr(2)) + 1));
  EXPECT_EQ(json_of(renamed).at("name"), "c.txt");

  auto stale = patch(id, R"({"name":"d.txt"})", {{"If-Match", r0}});
  ASSERT_EQ(stale.status, 412) << body_of(stale);
  EXPECT_EQ(json_of(stale).at("error").at("code"), "precondition_failed");
  EXPECT_EQ(ruk::files::revision_etag(json_of(stale).at("error").at("details").at("current").at("revision").as_int64()), r1);

  auto taken = patch(id, R"({"name":"B.txt"})");
  ASSERT_EQ(taken.status, 409) << body_of(taken);
  EXPECT_EQ(json_of(taken).at("error").at("code"), "name_taken");

  auto moved = patch(id, R"({"parent_id":")" + docs + R"(","name":"e.txt"})", {{"If-Match", "*"}});
  ASSERT_EQ(moved.status, 200) << body_of(moved);
  const std::string r2 = etag(id);
  EXPECT_EQ(moved.headers.get("ETag"), r2);
  EXPECT_EQ(r2, ruk::files::revision_etag(std::stoi(r1.substr(2)) + 1));
  EXPECT_EQ(listed_names(docs), std::vector<std::string>{"e.txt"});
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"docs", "b.txt"}));
  // The old name is free again once the move committed.
  upload("c.txt");

  const std::pair<std::string, std::pair<int, std::string>> refusals[] = {
      {R"({"colour":"red"})", {422, "invalid_body"}},
      {R"({"name":"x","name":"y"})", {422, "invalid_body"}},
      {R"({"name":7})", {422, "invalid_body"}},
      {R"({"name":"a/b"})", {422, "invalid_name"}},
      {R"({"parent_id":"no-such-folder"})", {404, "not_found"}},
  };
  for (const auto& [body, expected] : refusals) {
    auto r = patch(id, body);
    EXPECT_EQ(r.status, expected.first) << body << ": " << body_of(r);
    EXPECT_EQ(json_of(r).at("error").at("code").as_string(), expected.second) << body;
  }
  EXPECT_EQ(etag(id), r2);
}

// Two renames into one free name race for its claim: exactly one wins, the other is told the
// name is taken, and the folder ends with a single entry of that name.
TEST_F(FileChangesLocal, RenamesRaceForOneName) {
  const std::string first = upload("one.txt");
  const std::string second = upload("two.txt");
  std::vector<int> statuses(2);
  {
    std::jthread a([&] { statuses[0] = patch(first, R"({"name":"same.txt"})").status; });
    std::jthread b([&] { statuses[1] = patch(second, R"({"name":"same.txt"})").status; });
  }
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{200, 409}));
  const auto names = listed_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "same.txt"), 1);
}

// Trashing answers the trash item with a purge time 30 days on, takes the file out of its
// listing and frees its name; a second trash, or a change of the trashed file, is not found.
TEST_F(FileChangesLocal, TrashFile) {
  const std::string id = upload("gone.txt");
  auto stale = send("DELETE", base_ + "/files/" + id, {}, {{"If-Match", etag(id, -1)}});
  EXPECT_EQ(stale.status, 412) << body_of(stale);

  auto trashed = send("DELETE", base_ + "/files/" + id, {}, {{"If-Match", etag(id)}});
  ASSERT_EQ(trashed.status, 200) << body_of(trashed);
  const auto item = json_of(trashed).as_object();
  EXPECT_EQ(item.at("id").as_string(), id);
  EXPECT_EQ(item.at("kind"), "file");
  EXPECT_EQ(item.at("original_parent_id"), "root");
  EXPECT_EQ(item.at("original_path").as_array().size(), 1u);
  const auto at = parse_rfc3339(item.at("trashed_at").as_string());
  const auto purge = parse_rfc3339(item.at("purge_after").as_string());
  ASSERT_TRUE(at && purge);
  EXPECT_EQ(purge->unix_nanos() - at->unix_nanos(), std::int64_t{30} * 86'400 * 1'000'000'000);

  EXPECT_TRUE(listed_names().empty());
  EXPECT_EQ(send("DELETE", base_ + "/files/" + id).status, 404);
  EXPECT_EQ(patch(id, R"({"name":"back.txt"})").status, 404);
  upload("gone.txt");
}


// A folder moves with its subtree unless that would put it inside itself or nest anything below
// the deepest level; renames claim the new name and free the old one.
TEST_F(FileChangesLocal, RenameAndMoveFolders) {
  const std::string a = folder("a");
  const std::string b = folder("b", a);
  const std::string c = folder("c", b);
  const auto patch_folder = [&](const std::string& id, const std::string& body,
                                std::vector<std::pair<std::string, std::string>> h = {}) {
    h.emplace_back("Content-Type", "application/json");
    return send("PATCH", base_ + "/folders/" + id, body, std::move(h));
  };
  for (const auto& target : {a, b, c}) {
    auto r = patch_folder(a, R"({"parent_id":")" + target + R"("})");
    EXPECT_EQ(r.status, 409) << body_of(r);
    EXPECT_EQ(json_of(r).at("error").at("code"), "move_into_descendant");
  }
  auto stale = patch_folder(b, R"({"name":"bb"})", {{"If-Match", "\"r2\""}});
  ASSERT_EQ(stale.status, 412) << body_of(stale);
  EXPECT_EQ(json_of(stale).at("error").at("details").at("current").at("id").as_string(), b);

  auto moved = patch_folder(b, R"({"parent_id":"root","name":"bb"})", {{"If-Match", "r1"}});
  ASSERT_EQ(moved.status, 200) << body_of(moved);
  EXPECT_EQ(moved.headers.get("ETag"), "\"r2\"");
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"a", "bb"}));
  EXPECT_TRUE(listed_names(a).empty());
  EXPECT_EQ(listed_names(b), std::vector<std::string>{"c"});
  EXPECT_EQ(patch_folder(a, R"({"name":"BB"})").status, 409);
  EXPECT_EQ(patch_folder(a, R"({"name":"A"})").status, 200);
  folder("b", a);

  // A chain of 30 folders takes a folder with one level of subfolders (30 + 1 + 1); 31 does not.
  std::string deep = "root";
  std::vector<std::string> chain;
  for (int i = 0; i < 31; ++i) chain.push_back(deep = folder("d" + std::to_string(i), deep));
  EXPECT_EQ(patch_folder(b, R"({"parent_id":")" + chain[29] + R"("})").status, 200);
  auto too_deep = patch_folder(b, R"({"parent_id":")" + chain[30] + R"("})");
  EXPECT_EQ(too_deep.status, 422) << body_of(too_deep);
  EXPECT_EQ(json_of(too_deep).at("error").at("code"), "too_deep");
}

// A trashed folder hides what it holds, frees its name, and cannot be trashed again.
TEST_F(FileChangesLocal, TrashFolder) {
  const std::string a = folder("a");
  const std::string inner = folder("inner", a);
  EXPECT_EQ(send("DELETE", base_ + "/folders/root").status, 404);
  auto trashed = send("DELETE", base_ + "/folders/" + a, {}, {{"If-Match", "\"r1\""}});
  ASSERT_EQ(trashed.status, 200) << body_of(trashed);
  EXPECT_EQ(json_of(trashed).at("kind"), "folder");
  EXPECT_EQ(json_of(trashed).at("original_path").as_array().size(), 1u);
  EXPECT_EQ(send("GET", base_ + "/folders/" + inner).status, 404);
  EXPECT_EQ(send("DELETE", base_ + "/folders/" + a).status, 404);
  folder("a");
}


// The trash pages newest first on exact positions; restore puts an entry back where it was, or at
// the top when its folder is gone, under "(restored)" when its name was taken meanwhile.
TEST_F(FileChangesLocal, TrashListAndRestore) {
  const std::string docs = folder("docs");
  const std::string a = upload("a.txt", "&parent_id=" + docs);
  const std::string b = upload("b.txt");
  ASSERT_EQ(send("DELETE", base_ + "/files/" + a).status, 200);
  ASSERT_EQ(send("DELETE", base_ + "/files/" + b).status, 200);
  ASSERT_EQ(send("DELETE", base_ + "/folders/" + docs).status, 200);

  std::vector<std::string> ids;
  std::string cursor;
  for (int page = 0; page < 4; ++page) {
    auto r = send("GET", base_ + "/trash?limit=1" + (cursor.empty() ? "" : "&cursor=" + cursor));
    ASSERT_EQ(r.status, 200) << body_of(r);
    const auto list = json_of(r);
    for (const auto& item : list.at("items").as_array()) ids.emplace_back(item.at("id").as_string());
    if (!list.as_object().contains("next_cursor")) break;
    cursor = std::string(list.at("next_cursor").as_string());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{docs, b, a}));
  EXPECT_EQ(send("GET", base_ + "/trash?cursor=bm90LWEtY3Vyc29y").status, 422);

  // The file's folder is in the trash: it comes back at the top.
  auto back = send("POST", base_ + "/trash/" + a + "/restore");
  ASSERT_EQ(back.status, 200) << body_of(back);
  EXPECT_EQ(json_of(back).at("restored_to_parent_id"), "root");
  EXPECT_EQ(json_of(back).at("renamed"), false);

  upload("b.txt");
  auto renamed = send("POST", base_ + "/trash/" + b + "/restore");
  ASSERT_EQ(renamed.status, 200) << body_of(renamed);
  EXPECT_EQ(json_of(renamed).at("name"), "b (restored).txt");
  EXPECT_EQ(json_of(renamed).at("renamed"), true);
  EXPECT_EQ(send("POST", base_ + "/trash/" + b + "/restore").status, 404);

  auto folder_back = send("POST", base_ + "/trash/" + docs + "/restore");
  ASSERT_EQ(folder_back.status, 200) << body_of(folder_back);
  EXPECT_EQ(json_of(folder_back).at("kind"), "folder");
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"docs", "a.txt", "b (restored).txt", "b.txt"}));
  auto trash = send("GET", base_ + "/trash");
  EXPECT_TRUE(json_of(trash).at("items").as_array().empty());
}

// Two entries of one name restored at once into one folder each get a name of their own.
TEST_F(FileChangesLocal, RestoresRaceForOneName) {
  const std::string first = upload("same.txt");
  ASSERT_EQ(send("DELETE", base_ + "/files/" + first).status, 200);
  const std::string second = upload("same.txt");
  ASSERT_EQ(send("DELETE", base_ + "/files/" + second).status, 200);
  std::vector<int> statuses(2);
  {
    std::jthread x([&] { statuses[0] = send("POST", base_ + "/trash/" + first + "/restore").status; });
    std::jthread y([&] { statuses[1] = send("POST", base_ + "/trash/" + second + "/restore").status; });
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
  auto names = listed_names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"same (restored).txt", "same.txt"}));
}

// Deleting for good queues one purge job for an entry of the trash, or for the whole trash.
TEST_F(FileChangesLocal, PurgeFromTrash) {
  const std::string id = upload("old.txt");
  EXPECT_EQ(send("DELETE", base_ + "/trash/" + id).status, 404);
  ASSERT_EQ(send("DELETE", base_ + "/files/" + id).status, 200);
  for (const std::string& target : {base_ + "/trash/" + id, base_ + "/trash"}) {
    auto queued = send("DELETE", target);
    ASSERT_EQ(queued.status, 202) << target << ": " << body_of(queued);
    EXPECT_EQ(json_of(queued).at("job_type"), "file.purge");
    EXPECT_EQ(json_of(queued).at("status"), "queued");
  }
}


// Restoring copies an older clean version into a new current version, served at once, against
// the version the caller saw; the refusals come before anything is claimed or copied.
TEST_F(FileChangesLocal, RestoreVersion) {
  const std::string id = upload("r.txt");
  const auto current_version_id = [&] {
    auto r = send("GET", base_ + "/files/" + id);
    return std::string(json_of(r).at("current_version_id").as_string());
  };
  const std::string v1 = current_version_id();
  auto saved = send("PUT", base_ + "/files/" + id + "/content", "second", {{"Content-Length", "6"}, {"If-Match", "\"" + v1 + "\""}});
  ASSERT_EQ(saved.status, 200) << body_of(saved);
  const std::string v2 = current_version_id();
  const std::string restore = base_ + "/files/" + id + "/versions/";

  const std::tuple<std::string, std::optional<std::string>, int> refusals[] = {
      {"1", std::nullopt, 428}, {"1", "*", 428}, {"1", "\"" + v1 + "\"", 412},
      {"9", "\"" + v2 + "\"", 404}, {"x", "\"" + v2 + "\"", 400},
  };
  for (const auto& [version, if_match, status] : refusals) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (if_match) headers.emplace_back("If-Match", *if_match);
    auto r = send("POST", restore + version + "/restore", {}, headers);
    EXPECT_EQ(r.status, status) << version << " " << if_match.value_or("none") << ": " << body_of(r);
  }
  EXPECT_EQ(current_version_id(), v2);

  auto restored = send("POST", restore + "+1/restore", {}, {{"If-Match", "W/\"" + v2 + "\""}});
  ASSERT_EQ(restored.status, 200) << body_of(restored);
  const auto file = json_of(restored);
  EXPECT_EQ(file.at("current_version"), 3);
  EXPECT_EQ(file.at("served_version"), 3);
  EXPECT_EQ(file.at("scan_status"), "clean");
  auto content = send("GET", base_ + "/files/" + id + "/content");
  ASSERT_EQ(content.status, 200) << body_of(content);
  EXPECT_EQ(body_of(content), "bytes");
  auto versions = send("GET", base_ + "/files/" + id + "/versions");
  const auto newest = json_of(versions).at("items").at(0);
  EXPECT_EQ(newest.at("source"), "restore");
  EXPECT_EQ(newest.at("restored_from"), 1);
}


// Search matches the start of a name or of one of its words, pages on exact positions, and
// leaves out what is in the trash or below a trashed folder.
TEST_F(FileChangesLocal, SearchEntries) {
  const std::string reports = folder("Reports");
  upload("Quarterly%20report.pdf", "&parent_id=" + reports);
  upload("report-2024.txt");
  upload("unrelated.txt");
  const std::string old = folder("old");
  upload("report%20old.txt", "&parent_id=" + old);
  const std::string gone = upload("report%20gone.txt");
  ASSERT_EQ(send("DELETE", base_ + "/files/" + gone).status, 200);
  ASSERT_EQ(send("DELETE", base_ + "/folders/" + old).status, 200);

  std::vector<std::string> names;
  std::size_t deepest_path = 0;
  std::string cursor;
  for (int page = 0; page < 5; ++page) {
    auto r = send("GET", base_ + "/entries/search?q=%20REP&limit=2" + (cursor.empty() ? "" : "&cursor=" + cursor));
    ASSERT_EQ(r.status, 200) << body_of(r);
    const auto results = json_of(r);
    for (const auto& hit : results.at("items").as_array()) {
      names.emplace_back(hit.at("name").as_string());
      deepest_path = std::max(deepest_path, hit.at("path").as_array().size());
    }
    if (!results.as_object().contains("next_cursor")) break;
    cursor = std::string(results.at("next_cursor").as_string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Quarterly report.pdf", "Reports", "report-2024.txt"}));
  EXPECT_EQ(deepest_path, 2u);

  const std::pair<std::string, std::string> refusals[] = {
      {"q=%20%20", "required"}, {"q=" + std::string(101, 'a'), "too_long"}};
  for (const auto& [query, reason] : refusals) {
    auto r = send("GET", base_ + "/entries/search?" + query);
    EXPECT_EQ(r.status, 422) << query;
    EXPECT_EQ(json_of(r).at("error").at("reason").as_string(), reason) << query;
  }
  EXPECT_EQ(send("GET", base_ + "/entries/search?q=a&limit=101").status, 422);
  EXPECT_EQ(send("GET", base_ + "/entries/search?q=a&cursor=bm90LWEtY3Vyc29y").status, 422);
}

}  // namespace
}  // namespace ruk::api::files
