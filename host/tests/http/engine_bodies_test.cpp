#include <gtest/gtest.h>

#include <regex>

#include "engine_harness.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

// The request row every file of these tests is picked for and sent from.
constexpr const char* kRow = "row-1";

void reply_ok(const ReceivedRequest&, Connection& c) { c.write(http_response(200, "OK", {}, "ok")); }

class EngineBodies : public ::testing::Test {
 protected:
  // A file in the harness's folder that the user picked.
  std::string picked_file(const std::string& name, const std::string& content) {
    auto path = (engine_.dir() / name).string();
    write_file(path, content);
    engine_.uploads().approve(path, kRow);
    return path;
  }
  ReceivedRequest send_and_receive(Json spec) {
    Json answer = engine_.send(spec);
    EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    return server_.requests().back();
  }

  TestServer server_{reply_ok};
  EngineHarness engine_;
};

TEST_F(EngineBodies, SendsTextAsItsBytesWithoutAContentType) {
  Json spec = make_spec(server_.url("/"), "POST");
  spec["body"] = {{"kind", "text"}, {"text", "h\xC3\xA9llo"}};
  auto seen = send_and_receive(spec);
  EXPECT_EQ(seen.body, "h\xC3\xA9llo");
  EXPECT_EQ(seen.header("content-length"), "6");
  EXPECT_EQ(seen.header_count("content-type"), 0u);
  EXPECT_EQ(seen.header_count("expect"), 0u);
}

TEST_F(EngineBodies, SendsAnEmptyBodyForBodyMethodsWithoutOne) {
  auto post = send_and_receive(make_spec(server_.url("/"), "POST"));
  EXPECT_EQ(post.header("content-length"), "0");
  EXPECT_EQ(post.header_count("content-type"), 0u);
  auto get = send_and_receive(make_spec(server_.url("/")));
  EXPECT_EQ(get.header_count("content-length"), 0u);
}

TEST_F(EngineBodies, EncodesFormsAndAddsTheirTypeOnlyWhenMissing) {
  Json spec = make_spec(server_.url("/"), "POST");
  spec["body"] = Json::parse(R"({"kind":"urlencoded","fields":[{"name":"q","value":"a b&c"},{"name":"\u00e9","value":"*"}]})");
  auto seen = send_and_receive(spec);
  EXPECT_EQ(seen.body, "q=a+b%26c&%C3%A9=*");
  EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
  spec["headers"] = Json::parse(R"([{"name":"Content-Type","value":"application/x-www-form-urlencoded; charset=utf-8"}])");
  auto typed = send_and_receive(spec);
  EXPECT_EQ(typed.header_count("content-type"), 1u);
  EXPECT_EQ(typed.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
}

TEST_F(EngineBodies, StreamsAFileBodyWithItsTypeAndLength) {
  std::string content(100000, 'f');
  std::string path = picked_file("data.json", content);
  Json spec = make_spec(server_.url("/upload"), "PUT");
  spec["headers"] = Json::parse(R"([{"name":"Content-Length","value":"3"}])");
  spec["body"] = {{"kind", "file"}, {"path", path}, {"rowId", kRow}};
  auto guessed = send_and_receive(spec);
  EXPECT_EQ(guessed.method, "PUT");
  EXPECT_EQ(guessed.body, content);
  EXPECT_EQ(guessed.header("content-type"), "application/json");
  EXPECT_EQ(guessed.header_count("content-length"), 1u);
  EXPECT_EQ(guessed.header("content-length"), "100000");

  spec["headers"] = Json::array();
  spec["body"]["contentType"] = "  image/x-custom ";
  EXPECT_EQ(send_and_receive(spec).header("content-type"), "image/x-custom");
  spec["body"]["contentType"] = " ";
  EXPECT_EQ(send_and_receive(spec).header("content-type"), "application/json");
  spec["body"]["contentType"] = nullptr;
  spec["body"]["path"] = picked_file("blob", "b");
  EXPECT_EQ(send_and_receive(spec).header("content-type"), "application/octet-stream");
  // The user's own Content-Type wins over contentType.
  spec["headers"] = Json::parse(R"([{"name":"content-type","value":"text/csv"}])");
  spec["body"]["contentType"] = "image/png";
  EXPECT_EQ(send_and_receive(spec).header("content-type"), "text/csv");
  spec["headers"] = Json::array();
  spec["body"]["contentType"] = "bad\x01type";
  Json answer = engine_.send(spec);
  EXPECT_EQ(answer["error"], Json({{"kind", "other"}, {"message", "Invalid Content-Type: bad\x01type"}}));
}

TEST_F(EngineBodies, SendsAMultipartFormWithItsExactLength) {
  std::string path = picked_file("photo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, 'p'));
  Json spec = make_spec(server_.url("/form"), "POST");
  spec["headers"] = Json::parse(R"([{"name":"Content-Type","value":"text/plain"},{"name":"Content-Length","value":"1"}])");
  spec["body"] = {{"kind", "multipart"},
                  {"parts", {{{"kind", "text"}, {"name", "caption"}, {"value", "A photo"}},
                             {{"kind", "file"}, {"name", "image"}, {"path", path}, {"fileName", "photo.png"}, {"rowId", kRow}}}}};
  auto seen = send_and_receive(spec);
  std::smatch match;
  std::string type = seen.header("content-type").value_or("");
  ASSERT_TRUE(std::regex_match(type, match, std::regex("multipart/form-data; boundary=([0-9a-f]{16}(-[0-9a-f]{16}){3})"))) << type;
  std::string boundary = match[1];
  EXPECT_EQ(seen.header_count("content-type"), 1u);
  EXPECT_EQ(seen.header("content-length"), std::to_string(seen.body.size()));
  std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nA photo\r\n--" + boundary +
                         "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"photo.png\"\r\nContent-Type: image/png\r\n\r\n" +
                         std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, 'p') + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(seen.body, expected);

  spec["body"]["parts"] = Json::array();
  auto empty = send_and_receive(spec);
  EXPECT_TRUE(std::regex_match(empty.body, std::regex("--[0-9a-f-]{67}--\r\n"))) << empty.body;
}

TEST_F(EngineBodies, RefusesFilesThatWereNotPickedOnThisDevice) {
  std::string unpicked = (engine_.dir() / "secret.txt").string();
  write_file(unpicked, "do not send");
  std::string picked = picked_file("ok.txt", "fine");
  Json file_body = make_spec(server_.url("/"), "POST");
  file_body["body"] = {{"kind", "file"}, {"path", unpicked}, {"rowId", kRow}};
  Json multipart = make_spec(server_.url("/"), "POST");
  multipart["body"] = {{"kind", "multipart"},
                       {"parts", {{{"kind", "file"}, {"name", "a"}, {"path", picked}, {"fileName", "ok.txt"}, {"rowId", kRow}},
                                  {{"kind", "file"}, {"name", "b"}, {"path", unpicked}, {"fileName", "secret.txt"}, {"rowId", kRow}}}}};
  Json refused = {{"ok", false},
                  {"error", {{"kind", "file_not_found"}, {"message", "Choose the file again: " + unpicked + " wasn't picked on this device."}}}};
  EXPECT_EQ(engine_.send(file_body), refused);
  EXPECT_EQ(engine_.send(multipart), refused);
  // Exact texts: another spelling of a picked path is not picked.
  Json other_spelling = make_spec(server_.url("/"), "POST");
  other_spelling["body"] = {{"kind", "file"}, {"path", (engine_.dir() / "." / "ok.txt").string()}, {"rowId", kRow}};
  EXPECT_EQ(engine_.send(other_spelling)["error"]["kind"], "file_not_found");
  EXPECT_EQ(server_.request_count(), 0u);

  // Once picked, the same spec goes out.
  engine_.uploads().approve(unpicked, kRow);
  EXPECT_TRUE(engine_.send(multipart)["ok"].get<bool>());
  EXPECT_NE(server_.requests().back().body.find("do not send"), std::string::npos);
}

TEST_F(EngineBodies, SendsAPickedFileOnlyForTheRowItWasPickedFor) {
  std::string picked = picked_file("ok.txt", "mine");
  // Another member's request naming the same path: another row, or no row at all.
  for (const Json& row : {Json("row-2"), Json(""), Json()}) {
    Json part = {{"kind", "file"}, {"name", "a"}, {"path", picked}, {"fileName", "ok.txt"}};
    Json file = {{"kind", "file"}, {"path", picked}};
    if (!row.is_null()) {
      part["rowId"] = row;
      file["rowId"] = row;
    }
    Json multipart = make_spec(server_.url("/"), "POST");
    multipart["body"] = {{"kind", "multipart"}, {"parts", Json::array({part})}};
    Json file_body = make_spec(server_.url("/"), "POST");
    file_body["body"] = file;
    for (const Json& spec : {multipart, file_body}) {
      EXPECT_EQ(engine_.send(spec)["error"],
                Json({{"kind", "file_not_found"}, {"message", "Choose the file again: " + picked + " wasn't picked on this device."}}))
          << row.dump();
    }
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(EngineBodies, ReportsAPickedFileThatIsGoneOrNotAFile) {
  std::string gone = picked_file("gone.txt", "x");
  std::filesystem::remove(gone);
  std::string folder = (engine_.dir() / "folder").string();
  std::filesystem::create_directory(folder);
  engine_.uploads().approve(folder, kRow);
  for (const auto& path : {gone, folder}) {
    Json spec = make_spec(server_.url("/"), "POST");
    spec["body"] = {{"kind", "file"}, {"path", path}, {"rowId", kRow}};
    EXPECT_EQ(engine_.send(spec)["error"], Json({{"kind", "file_not_found"}, {"message", "File not found: " + path}}));
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
}  // namespace velorn::testing
