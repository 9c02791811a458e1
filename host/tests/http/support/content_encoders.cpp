/*
 * Compresses test bodies in memory, in one call each, and throws runtime_error when a library call
 * fails. The three zlib-based formats share deflate_with and differ only in the window bits, while
 * brotli uses its own encoder.
 */
#include "content_encoders.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <stdexcept>

namespace velorn::testing {

namespace {

std::string deflate_with(std::string_view bytes, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // With room for the worst case, a single deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Checked after deflateEnd, so the stream is released before the throw.
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace

// In zlib, adding 16 to the window bits selects a gzip wrapper, and a negative value, as in
// deflate_raw, selects no wrapper.
std::string gzip(std::string_view bytes) { return deflate_with(bytes, 16 + 15); }
std::string zlib(std::string_view bytes) { return deflate_with(bytes, 15); }
std::string deflate_raw(std::string_view bytes) { return deflate_with(bytes, -15); }

std::string brotli(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  // The bound is 0 when it would overflow, so a small buffer stands in for it.
  std::string out(size == 0 ? 64 : size, '\0');
  std::size_t written = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &written,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli");
  }
  out.resize(written);
  return out;
}

}  // namespace velorn::testing
