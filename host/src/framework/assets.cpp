/*
 * Finds embedded files by request path, decompresses their Brotli data and names their content
 * type. The table is a view over entries stored elsewhere, and lookups return pointers into it, so
 * those entries must outlive both. Decompression first tries a single pass when the size is known
 * and otherwise streams through a fixed buffer; failures come back as values.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace velorn::framework {

// A linear, case-sensitive search in which the first of two equal paths wins. The address returned
// identifies the asset, and DecodedAssets uses it as a key.
const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  for (const auto& asset : assets_) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

const EmbeddedAsset* AssetTable::resolve(std::string_view request_path) const {
  std::string path(request_path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // "/help/" tries "/help/", "/help.html" and "/help/index.html". The root "/" keeps its slash,
  // matches none of its candidates in an ordinary table and ends at the page shell.
  for (const std::string& candidate : {path, trimmed + ".html", trimmed + "/index.html"}) {
    if (const auto* asset = find(candidate)) return asset;
  }
  return find("/index.html");
}

Expected<std::string> decompress_brotli(std::span<const std::uint8_t> compressed, std::size_t expected_size) {
  if (expected_size > 0) {
    std::string out(expected_size, '\0');
    // In: the room in the buffer; out: the bytes written. A stream that decodes to fewer bytes
    // than recorded succeeds but fails the size comparison, and a longer one fails in the decoder.
    size_t decoded_size = out.size();
    if (BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                reinterpret_cast<std::uint8_t*>(out.data())) == BROTLI_DECODER_RESULT_SUCCESS &&
        decoded_size == expected_size) {
      return out;
    }
    // A stream of another size than recorded: decoded step by step below, which reports why.
  }
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return Failure{"out of memory"};
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  const std::uint8_t* next_in = compressed.data();
  size_t available_in = compressed.size();
  // Each round offers the whole buffer again, while `next_in` and `available_in` carry the input
  // position on. A 150 KiB file therefore takes at least three rounds of 64 KiB.
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    size_t available_out = buffer.size();
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                                &next_out, nullptr);
    // Appended before the result is examined, since the last round can both deliver bytes and
    // report success.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All the input was supplied at the start, so a request for more means that the stream ends
    // early.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return Failure{"truncated Brotli stream"};
    return Failure{BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))};
  }
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [extension, type] : kTypes) {
    // The dot belongs to the comparison, so "/a.mjs" does not match ".js". Case counts: "/A.PNG"
    // gets the general binary type.
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace velorn::framework
