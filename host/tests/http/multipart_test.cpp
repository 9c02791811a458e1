/*
 * Checks the multipart/form-data encoder and the body stream it fills by comparing the produced
 * bytes with literal text. The form tests build parts, get back either a finished form or an
 * HttpError, and drain a finished form through read_all. They pass in a fixed boundary so that the
 * expected bytes are known. The last two tests append an opened file directly to a BodySource, to
 * see the size of single reads and the effect of a file that changes after opening.
 */
#include <gtest/gtest.h>

#include <regex>

#include "../files/temp_dir.h"
#include "http/multipart.h"

namespace velorn::http {
namespace {

using testing::TempDir;
using testing::write_file;

// Drains the body from its current position until a read returns 0. A failed read is thrown, so a
// test cannot mistake a body that broke off for a complete one.
std::string read_all(BodySource& body, std::size_t chunk = 1000) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    auto n = body.read(buf.data(), buf.size());
    if (!n) throw std::runtime_error(n.error());
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

TEST(Multipart, EncodesTheFormByteForByte) {
  TempDir dir;
  write_file(dir / "data.json", "{\"a\":1}");
  write_file(dir / "noext", "raw");
  // A blank type counts as no type, so that part gets no Content-Type line, while a type with
  // outer spaces is trimmed. A file part without a type gets a guessed one, and noext has no
  // extension to guess from, hence application/octet-stream.
  std::vector<MultipartPart> parts = {
      TextPart{"title", "Hello\r\nWorld", std::nullopt},
      TextPart{"caf\xC3\xA9 name", "x", std::string("  text/plain; charset=utf-8 ")},
      TextPart{"blank-type", "y", std::string("  ")},
      FilePart{"upload", (dir / "data.json").string(), "my \"data\"\\.json", std::nullopt},
      FilePart{"raw", (dir / "noext").string(), "", std::string("application/x-custom")},
      FilePart{"guess-from-path", (dir / "noext").string(), "", std::nullopt},
  };
  auto form = build_multipart_form(parts, "b0undary");
  ASSERT_TRUE(std::holds_alternative<MultipartForm>(form)) << std::get<HttpError>(form).message;
  auto& built = std::get<MultipartForm>(form);
  const std::string expected =
      "--b0undary\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
      "Hello\r\nWorld\r\n"
      "--b0undary\r\n"
      "Content-Disposition: form-data; name*=utf-8''caf%C3%A9%20name\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n"
      "x\r\n"
      "--b0undary\r\n"
      "Content-Disposition: form-data; name=\"blank-type\"\r\n\r\n"
      "y\r\n"
      "--b0undary\r\n"
      "Content-Disposition: form-data; name=\"upload\"; filename=\"my \\\"data\\\"\\\\.json\"\r\n"
      "Content-Type: application/json\r\n\r\n"
      "{\"a\":1}\r\n"
      "--b0undary\r\n"
      "Content-Disposition: form-data; name=\"raw\"; filename=\"\"\r\n"
      "Content-Type: application/x-custom\r\n\r\n"
      "raw\r\n"
      "--b0undary\r\n"
      "Content-Disposition: form-data; name=\"guess-from-path\"; filename=\"\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n"
      "raw\r\n"
      "--b0undary--\r\n";
  // The size is asked for before anything is read, and it covers the delimiters and part headers
  // as well as the contents.
  EXPECT_EQ(built.body.size(), expected.size());
  EXPECT_EQ(read_all(built.body), expected);
  EXPECT_EQ(built.content_type(), "multipart/form-data; boundary=b0undary");
  // It can be read again from the start, in any chunk size.
  ASSERT_TRUE(built.body.seek(0));
  // Reads of 7 bytes end inside the 10-byte delimiter --b0undary, so the stream has to resume in
  // the middle of a piece.
  EXPECT_EQ(read_all(built.body, 7), expected);
}

TEST(Multipart, EncodesNamesThatCannotBeQuotedAndEscapesFileNames) {
  TempDir dir;
  write_file(dir / "f.txt", "");
  // One character that cannot be quoted switches the whole name to the name*=utf-8'' form, as the
  // slash in a/b gives a%2Fb. The last row holds punctuation that stays in the quoted form.
  const std::pair<std::string, std::string> names[] = {
      {"plain-name_1.x", "name=\"plain-name_1.x\""},
      {"a/b", "name*=utf-8''a%2Fb"},
      {"50%", "name*=utf-8''50%25"},
      {"q\"{`}<>?#", "name*=utf-8''q%22%7B%60%7D%3C%3E%3F%23"},
      {"tab\tx", "name*=utf-8''tab%09x"},
      {"~!$&'()*+,;=:@[]", "name=\"~!$&'()*+,;=:@[]\""},
  };
  for (const auto& [name, disposition] : names) {
    auto form = build_multipart_form({TextPart{name, "", std::nullopt}}, "B");
    auto text = read_all(std::get<MultipartForm>(form).body);
    EXPECT_NE(text.find("form-data; " + disposition + "\r\n"), std::string::npos) << text;
  }
  auto form = build_multipart_form({FilePart{"f", (dir / "f.txt").string(), "a\rb\nc", std::nullopt}}, "B");
  auto text = read_all(std::get<MultipartForm>(form).body);
  // A file name keeps its CR and LF, each with a backslash before it, instead of switching to
  // percent encoding as a field name does.
  EXPECT_NE(text.find("; filename=\"a\\\rb\\\nc\"\r\nContent-Type: application/octet-stream\r\n"), std::string::npos) << text;
}

TEST(Multipart, RefusesABadPartTypeAndAMissingFile) {
  TempDir dir;
  write_file(dir / "f.bin", "x");
  const std::vector<MultipartPart> bad_types[] = {
      {TextPart{"t", "v", std::string("not a type")}},
      {TextPart{"t", "v", std::string("text/")}},
      {FilePart{"f", (dir / "f.bin").string(), "f.bin", std::string("text/plain; charset")}},
  };
  for (const auto& parts : bad_types) {
    auto form = build_multipart_form(parts, "B");
    ASSERT_TRUE(std::holds_alternative<HttpError>(form));
    EXPECT_EQ(std::get<HttpError>(form).kind, HttpErrorKind::other);
    EXPECT_EQ(std::get<HttpError>(form).message, "Invalid part Content-Type: builder error");
  }
  std::string missing = (dir / "gone.bin").string();
  // The valid text part comes first, so the missing file must fail the whole form and not just
  // drop out of it.
  auto form = build_multipart_form({TextPart{"t", "v", std::nullopt}, FilePart{"f", missing, "gone.bin", std::nullopt}}, "B");
  ASSERT_TRUE(std::holds_alternative<HttpError>(form));
  EXPECT_EQ(std::get<HttpError>(form).kind, HttpErrorKind::file_not_found);
  EXPECT_EQ(std::get<HttpError>(form).message, "File not found: " + missing);
  auto folder = build_multipart_form({FilePart{"f", dir.path().string(), "d", std::nullopt}}, "B");
  EXPECT_EQ(std::get<HttpError>(folder).message, "File not found: " + dir.path().string());
}

TEST(Multipart, MakesBoundariesOfFourRandomHexValues) {
  std::string a = make_boundary(), b = make_boundary();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}"))) << a;
  // Four groups of 16 digits and three hyphens give 4 * 16 + 3 = 67.
  EXPECT_EQ(a.size(), 67u);
  EXPECT_NE(a, b);
}

TEST(BodySource, StreamsFilesInChunksOfAtMost4096Bytes) {
  TempDir dir;
  std::string content(10000, 'z');
  write_file(dir / "big", content);
  auto opened = open_file_body((dir / "big").string());
  BodySource body;
  body.append("head");
  body.append(std::move(std::get<OpenFile>(opened)));
  EXPECT_EQ(body.size(), 10004u);
  std::string buf(65536, '\0');
  // A read does not run on from the in-memory piece into the file, so the 4 bytes of "head" come
  // alone although the buffer has room. The file then follows as 4096 + 4096 + 1808 = 10000.
  EXPECT_EQ(*body.read(buf.data(), buf.size()), 4u);
  EXPECT_EQ(*body.read(buf.data(), buf.size()), 4096u);
  EXPECT_EQ(*body.read(buf.data(), buf.size()), 4096u);
  EXPECT_EQ(*body.read(buf.data(), buf.size()), 1808u);
  EXPECT_EQ(*body.read(buf.data(), buf.size()), 0u);
}

TEST(BodySource, FailsWhenTheFileShrankAfterItWasOpened) {
  TempDir dir;
  write_file(dir / "f", std::string(5000, 'a'));
  auto opened = open_file_body((dir / "f").string());
  // Rewriting the file after it was opened leaves 5 bytes where the body counts on 5000. Those 5
  // are still delivered, and the next read gives an error instead of the 0 that would look like a
  // normal end.
  write_file(dir / "f", "short");
  BodySource body;
  body.append(std::move(std::get<OpenFile>(opened)));
  std::string buf(4096, '\0');
  EXPECT_EQ(*body.read(buf.data(), buf.size()), 5u);
  auto next = body.read(buf.data(), buf.size());
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(), "the body file is shorter than when it was opened");
}

}  // namespace
}  // namespace velorn::http
