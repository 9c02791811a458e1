// Fuzz target for the response side: a head as the client hands it over line by line (status line,
// header lines, interim responses, folded lines), its mapping into the page's headers, its
// Content-Length and Content-Encoding, and the body decoded within the size limit. The first byte
// picks the coding and where the body is split into two pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/content_decoding.h"
#include "http/response_head.h"
#include "text/utf8.h"

namespace {

// Small, so that bodies which expand without end reach it quickly; the logic is the same at 50 MB.
constexpr std::size_t kLimit = 64 * 1024;
constexpr const char* kCodings[] = {"", "gzip", "deflate", "br", " GZip ", "x-gzip", "identity", "gzip, br"};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velorn::http;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  ResponseHead head;
  bool complete = false;
  while (!rest.empty() && !complete) {
    std::size_t end = rest.find('\n');
    std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    complete = head.add_line(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  check(complete == head.complete());
  check(!complete || head.status() < 100 || head.status() >= 200);

  auto mapped = map_response_headers(head.headers());
  check(mapped.size() == head.headers().size());
  std::uint64_t total = 0;
  for (const auto& h : mapped) {
    check(velorn::text::is_valid_utf8(h.name) && velorn::text::is_valid_utf8(h.value));
    for (char c : h.name) check(!(c >= 'A' && c <= 'Z'));
    total += h.name.size() + h.value.size() + 4;
  }
  check(headers_size(mapped) == total);
  (void)head.content_length();
  for (char c : head.content_encoding()) check((c >= 0x20 && c < 0x7F) || c == '\t');

  // The body, with the head's own coding when it names one, else the one the control byte picks.
  std::string encoding = head.content_encoding();
  if (encoding.empty()) encoding = kCodings[control & 7];
  const ContentCoding coding = coding_for(encoding);
  std::string decoded;
  BodyDecoder decoder(coding, kLimit, [&](std::string_view bytes) { decoded.append(bytes); }, [] { return false; });
  const std::size_t split = rest.empty() ? 0 : (control >> 3) % (rest.size() + 1);
  auto status = decoder.feed(rest.substr(0, split));
  if (status == BodyDecoder::Status::ok) status = decoder.feed(rest.substr(split));
  if (status == BodyDecoder::Status::ok) status = decoder.finish();
  check(decoded.size() <= kLimit && decoded.size() == decoder.decoded_size());
  check(status != BodyDecoder::Status::stopped);
  check(status != BodyDecoder::Status::invalid || !decoder.error().empty());
  if (coding == ContentCoding::identity) {
    check(status == (rest.size() > kLimit ? BodyDecoder::Status::too_large : BodyDecoder::Status::ok));
    if (status == BodyDecoder::Status::ok) check(decoded == rest);
  }
  return 0;
}
