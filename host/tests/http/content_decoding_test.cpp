#include <gtest/gtest.h>
#include <brotli/encode.h>
#include <sys/resource.h>
#include <zlib.h>

#include "content_encoders.h"
#include "http/content_decoding.h"

namespace velorn::http {
namespace {

using testing::brotli;
using testing::deflate_raw;
using testing::gzip;
using testing::zlib;

struct Decoded {
  BodyDecoder::Status status;
  std::string bytes;
  std::string error;
};

// Decodes `body` fed in pieces of `piece` bytes.
Decoded decode(const std::string& body, ContentCoding coding, std::size_t limit = 1 << 20, std::size_t piece = 1000,
               BodyDecoder::StopCheck stop = [] { return false; }) {
  Decoded out;
  BodyDecoder decoder(coding, limit, [&](std::string_view bytes) { out.bytes.append(bytes); }, std::move(stop));
  auto status = BodyDecoder::Status::ok;
  for (std::size_t i = 0; i < body.size() && status == BodyDecoder::Status::ok; i += piece) {
    status = decoder.feed(std::string_view(body).substr(i, piece));
  }
  out.status = decoder.finish();
  out.error = decoder.error();
  EXPECT_EQ(decoder.decoded_size(), out.bytes.size());
  return out;
}

TEST(ContentCoding, NamesAreTrimmedOfSpacesAndCompareWholeWithoutCase) {
  const std::pair<const char*, ContentCoding> cases[] = {
      {"gzip", ContentCoding::gzip},       {"  GZip ", ContentCoding::gzip},     {"x-gzip", ContentCoding::gzip},
      {"deflate", ContentCoding::deflate}, {"br", ContentCoding::brotli},        {"BR", ContentCoding::brotli},
      {"identity", ContentCoding::identity}, {"gzip, br", ContentCoding::identity}, {"\tgzip", ContentCoding::identity},
      {"", ContentCoding::identity},       {"zstd", ContentCoding::identity},
  };
  for (auto [name, coding] : cases) EXPECT_EQ(coding_for(name), coding) << name;
}

TEST(DecodeBody, DecodesEachCoding) {
  std::string text = "The quick brown fox. " + std::string(5000, 'x');
  for (std::size_t piece : {1, 3, 17, 100000}) {
    EXPECT_EQ(decode(gzip(text), ContentCoding::gzip, 1 << 20, piece).bytes, text) << piece;
    EXPECT_EQ(decode(gzip("ab") + gzip("cd"), ContentCoding::gzip, 1 << 20, piece).bytes, "abcd") << piece;
    EXPECT_EQ(decode(brotli(text), ContentCoding::brotli, 1 << 20, piece).bytes, text) << piece;
  }
  EXPECT_EQ(decode(gzip("first ") + gzip("second ") + gzip(""), ContentCoding::gzip).bytes, "first second ");
  EXPECT_EQ(decode(zlib(text), ContentCoding::deflate).bytes, text);
  EXPECT_EQ(decode(zlib("ab") + "ignored", ContentCoding::deflate).bytes, "ab");
  EXPECT_EQ(decode(brotli(text), ContentCoding::brotli).bytes, text);
  EXPECT_EQ(decode("as is", ContentCoding::identity).bytes, "as is");
  for (auto coding : {ContentCoding::gzip, ContentCoding::deflate, ContentCoding::brotli}) {
    auto empty = decode("", coding);
    EXPECT_EQ(empty.status, BodyDecoder::Status::ok);
    EXPECT_EQ(empty.bytes, "");
  }
}

TEST(DecodeBody, ReportsCorruptStreamsWithTheDecodersText) {
  std::string good = gzip("payload payload payload");
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 6] ^= 0x01;
  std::string bad_length = good;
  bad_length[bad_length.size() - 2] ^= 0x01;
  struct Case {
    const char* label;
    std::string body;
    ContentCoding coding;
    const char* error;
  };
  const Case cases[] = {
      {"crc", bad_crc, ContentCoding::gzip, "incorrect data check"},
      {"length", bad_length, ContentCoding::gzip, "incorrect length check"},
      {"truncated gzip", good.substr(0, good.size() - 4), ContentCoding::gzip, "unexpected end of file"},
      {"junk after a member", good + "junk", ContentCoding::gzip, "incorrect header check"},
      {"not gzip", "plain text", ContentCoding::gzip, "incorrect header check"},
      {"raw deflate announced as deflate", deflate_raw("payload"), ContentCoding::deflate, "incorrect header check"},
      {"truncated brotli", brotli(std::string(10000, 'q')).substr(0, 5), ContentCoding::brotli, "unexpected end of file"},
  };
  for (const auto& c : cases) {
    auto decoded = decode(c.body, c.coding);
    EXPECT_EQ(decoded.status, BodyDecoder::Status::invalid) << c.label;
    EXPECT_EQ(decoded.error, c.error) << c.label;
  }
  auto garbage = decode("\xFF\xFF\xFF\xFF garbage", ContentCoding::brotli);
  EXPECT_EQ(garbage.status, BodyDecoder::Status::invalid);
  EXPECT_TRUE(garbage.error.starts_with("invalid brotli stream (")) << garbage.error;
}

TEST(DecodeBody, AcceptsExactlyTheLimitAndNotOneByteMore) {
  std::string exact(100000, 'a');
  for (auto coding : {ContentCoding::identity, ContentCoding::gzip, ContentCoding::deflate, ContentCoding::brotli}) {
    std::string encoded = coding == ContentCoding::identity ? exact
                          : coding == ContentCoding::gzip   ? gzip(exact)
                          : coding == ContentCoding::deflate ? zlib(exact)
                                                             : brotli(exact);
    EXPECT_EQ(decode(encoded, coding, exact.size()).status, BodyDecoder::Status::ok);
    EXPECT_EQ(decode(encoded, coding, exact.size() - 1).status, BodyDecoder::Status::too_large);
  }
}

TEST(DecodeBody, StopsABombAtTheLimitWithoutGrowingPastIt) {
  // 2000 members of 1 MiB of zeros each: about 2 MB that would expand to 2 GiB.
  std::string member = gzip(std::string(1 << 20, '\0'));
  std::string bomb;
  for (int i = 0; i < 2000; ++i) bomb += member;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  auto decoded = decode(bomb, ContentCoding::gzip, 52'428'800, 65536);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(decoded.status, BodyDecoder::Status::too_large);
  // The peak may grow by the limit, never by the bomb's full size (maxrss is in KiB).
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 400 * 1024);
}

TEST(DecodeBody, StopsWhenAsked) {
  int polls = 0;
  auto decoded = decode(gzip(std::string(1 << 20, 'z')), ContentCoding::gzip, 1 << 22, 1 << 20, [&] { return ++polls > 3; });
  EXPECT_EQ(decoded.status, BodyDecoder::Status::stopped);
}

}  // namespace
}  // namespace velorn::http
