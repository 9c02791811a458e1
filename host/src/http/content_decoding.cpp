#include "http/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <memory>

#include "http/header_rules.h"

namespace velorn::http {

namespace {

constexpr std::size_t kZlibChunk = 32768;
constexpr std::size_t kBrotliChunk = 4096;
constexpr const char* kTruncated = "unexpected end of file";

DecodedBody fail(DecodedBody::Status status, std::string error = {}) {
  DecodedBody out;
  out.status = status;
  out.error = std::move(error);
  return out;
}

// Appends one decoded chunk unless that would pass the limit.
bool append_within(std::string& out, const unsigned char* chunk, std::size_t n, std::size_t limit) {
  if (out.size() + n > limit) return false;
  out.append(reinterpret_cast<const char*>(chunk), n);
  return true;
}

DecodedBody inflate_all(const std::string& body, bool gzip, std::size_t limit, const std::function<bool()>& should_stop) {
  z_stream z{};
  // 16 + 15: gzip wrapper only; 15: zlib wrapper only. Neither accepts raw deflate.
  if (inflateInit2(&z, gzip ? 16 + 15 : 15) != Z_OK) return fail(DecodedBody::Status::invalid, "out of memory");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  DecodedBody out;
  unsigned char chunk[kZlibChunk];
  for (;;) {
    if (should_stop()) return fail(DecodedBody::Status::stopped);
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    int rc = inflate(&z, Z_NO_FLUSH);
    if (!append_within(out.bytes, chunk, sizeof chunk - z.avail_out, limit)) return fail(DecodedBody::Status::too_large);
    if (rc == Z_STREAM_END) {
      // Another gzip member may follow; a zlib stream ends here.
      if (!gzip || z.avail_in == 0) return out;
      inflateReset(&z);
      continue;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0) return fail(DecodedBody::Status::invalid, kTruncated);
    if (rc != Z_OK) return fail(DecodedBody::Status::invalid, z.msg ? z.msg : "corrupt data");
  }
}

DecodedBody brotli_all(const std::string& body, std::size_t limit, const std::function<bool()>& should_stop) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return fail(DecodedBody::Status::invalid, "out of memory");
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(body.data());
  std::size_t avail_in = body.size();
  DecodedBody out;
  std::uint8_t chunk[kBrotliChunk];
  for (;;) {
    if (should_stop()) return fail(DecodedBody::Status::stopped);
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    auto rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    if (!append_within(out.bytes, chunk, sizeof chunk - avail_out, limit)) return fail(DecodedBody::Status::too_large);
    switch (rc) {
      case BROTLI_DECODER_RESULT_SUCCESS: return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return fail(DecodedBody::Status::invalid, kTruncated);
      case BROTLI_DECODER_RESULT_ERROR:
        return fail(DecodedBody::Status::invalid,
                    std::string("invalid brotli stream (") +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())) + ")");
    }
  }
}

}  // namespace

ContentCoding coding_for(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  std::string name = ascii_lowercase(value);
  if (name == "gzip" || name == "x-gzip") return ContentCoding::gzip;
  if (name == "deflate") return ContentCoding::deflate;
  if (name == "br") return ContentCoding::brotli;
  return ContentCoding::identity;
}

DecodedBody decode_body(std::string body, ContentCoding coding, std::size_t limit,
                        const std::function<bool()>& should_stop) {
  if (coding == ContentCoding::identity || body.empty()) {
    DecodedBody out;
    out.bytes = std::move(body);
    if (out.bytes.size() > limit) return fail(DecodedBody::Status::too_large);
    return out;
  }
  if (coding == ContentCoding::brotli) return brotli_all(body, limit, should_stop);
  return inflate_all(body, coding == ContentCoding::gzip, limit, should_stop);
}

}  // namespace velorn::http
