/*
 * Decodes a response body piece by piece, so the whole encoded body need not be held. The
 * constructor prepares zlib or Brotli, feed runs each piece through it into a fixed chunk on the
 * stack, and emit counts the output and passes it to the sink. A piece may end anywhere in the
 * stream, as the engine keeps its state between calls. The first failure sticks in the shared
 * status; finish, called after the last piece, detects a stream that was cut short.
 */
#include "http/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include "text/ascii_case.h"
#include "text/trim.h"

namespace velorn::http {

namespace {
constexpr std::size_t kZlibChunk = 32768;
constexpr std::size_t kBrotliChunk = 4096;
constexpr const char* kTruncated = "unexpected end of file";
}  // namespace

// Holds the library state for one body. The coding decides which half is used; an identity body
// uses neither.
struct BodyDecoder::Engine {
  z_stream z{};
  bool z_ready = false;
  bool member_ended = false;  // gzip: the last member ended; more input starts another
  BrotliDecoderState* brotli = nullptr;
  bool brotli_done = false;

  ~Engine() {
    // inflateEnd may run only on a stream that inflateInit2 accepted, which z_ready records.
    if (z_ready) inflateEnd(&z);
    if (brotli) BrotliDecoderDestroyInstance(brotli);
  }
};

ContentCoding coding_for(std::string_view value) {
  std::string name = text::ascii_lowercase(text::trim_bytes(value, " "));
  if (name == "gzip" || name == "x-gzip") return ContentCoding::gzip;
  if (name == "deflate") return ContentCoding::deflate;
  if (name == "br") return ContentCoding::brotli;
  return ContentCoding::identity;
}

BodyDecoder::BodyDecoder(ContentCoding coding, std::size_t limit, Sink sink, StopCheck should_stop)
    : coding_(coding), limit_(limit), sink_(std::move(sink)), should_stop_(std::move(should_stop)),
      engine_(std::make_unique<Engine>()) {
  if (coding_ == ContentCoding::gzip || coding_ == ContentCoding::deflate) {
    // 16 + 15: the gzip wrapper only; 15: the zlib wrapper only. Neither takes raw deflate.
    engine_->z_ready = inflateInit2(&engine_->z, coding_ == ContentCoding::gzip ? 16 + 15 : 15) == Z_OK;
    if (!engine_->z_ready) fail(Status::invalid, "out of memory");
  } else if (coding_ == ContentCoding::brotli) {
    engine_->brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!engine_->brotli) fail(Status::invalid, "out of memory");
  }
}

BodyDecoder::~BodyDecoder() = default;

BodyDecoder::Status BodyDecoder::fail(Status status, std::string error) {
  status_ = status;
  error_ = std::move(error);
  return status_;
}

BodyDecoder::Status BodyDecoder::emit(const unsigned char* bytes, std::size_t n) {
  if (n == 0) return Status::ok;
  // Checked before counting or delivering, so a chunk that would pass the limit is dropped whole.
  // With a limit of 10 and 8 bytes decoded, 2 more are accepted and 3 more give too_large, leaving
  // decoded_ at 8.
  if (decoded_ + n > limit_) return fail(Status::too_large);
  decoded_ += n;
  // The view points into the caller's buffer, which the next pass overwrites, so the sink must use
  // or copy the bytes before it returns.
  sink_(std::string_view(reinterpret_cast<const char*>(bytes), n));
  return Status::ok;
}

BodyDecoder::Status BodyDecoder::feed(std::string_view encoded) {
  if (status_ != Status::ok || encoded.empty()) return status_;
  any_input_ = true;
  if (coding_ == ContentCoding::identity) {
    return emit(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size());
  }
  Engine& e = *engine_;
  if (coding_ == ContentCoding::brotli) {
    if (e.brotli_done) return status_;  // what follows the stream is ignored
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(encoded.data());
    std::size_t avail_in = encoded.size();
    std::uint8_t chunk[kBrotliChunk];
    for (;;) {
      // Asked before every chunk, not once per piece, because a small piece can expand into many
      // chunks.
      if (should_stop_()) return fail(Status::stopped);
      std::uint8_t* next_out = chunk;
      std::size_t avail_out = sizeof chunk;
      auto rc = BrotliDecoderDecompressStream(e.brotli, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      // Output goes out before the result is examined, since the call that ends the stream can
      // also produce its last bytes. Any other result than those below means the chunk was full,
      // and the loop continues with an empty one.
      if (emit(chunk, sizeof chunk - avail_out) != Status::ok) return status_;
      if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
        e.brotli_done = true;
        return status_;
      }
      if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return status_;
      if (rc == BROTLI_DECODER_RESULT_ERROR) {
        return fail(Status::invalid, std::string("invalid brotli stream (") +
                                         BrotliDecoderErrorString(BrotliDecoderGetErrorCode(e.brotli)) + ")");
      }
    }
  }
  // gzip and zlib
  e.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
  e.z.avail_in = static_cast<uInt>(encoded.size());
  unsigned char chunk[kZlibChunk];
  for (;;) {
    // The flag outlives the call, so a member that ends exactly at the end of one piece is
    // followed correctly when the next piece arrives. The reset waits until there is input, which
    // leaves the flag set for finish to see.
    if (e.member_ended) {
      // Another gzip member may follow; what follows a zlib stream is ignored.
      if (e.z.avail_in == 0 || coding_ == ContentCoding::deflate) return status_;
      inflateReset(&e.z);
      e.member_ended = false;
    }
    if (should_stop_()) return fail(Status::stopped);
    e.z.next_out = chunk;
    e.z.avail_out = sizeof chunk;
    int rc = inflate(&e.z, Z_NO_FLUSH);
    if (emit(chunk, sizeof chunk - e.z.avail_out) != Status::ok) return status_;
    if (rc == Z_STREAM_END) {
      e.member_ended = true;
      continue;
    }
    // Happens when the previous pass used up the input and exactly filled the chunk: the extra
    // pass then finds nothing left to do.
    if (rc == Z_BUF_ERROR) return status_;  // nothing more without further input
    if (rc != Z_OK) return fail(Status::invalid, e.z.msg ? e.z.msg : "corrupt data");
    // Spare room in the chunk shows that zlib holds back no more output. If the chunk is full,
    // another pass is needed even with no input left.
    if (e.z.avail_in == 0 && e.z.avail_out != 0) return status_;
  }
}

BodyDecoder::Status BodyDecoder::finish() {
  if (status_ != Status::ok || !any_input_ || coding_ == ContentCoding::identity) return status_;
  bool ended = coding_ == ContentCoding::brotli ? engine_->brotli_done : engine_->member_ended;
  if (!ended) return fail(Status::invalid, kTruncated);
  return status_;
}

}  // namespace velorn::http
