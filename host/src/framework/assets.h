#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/expected.h"

namespace velorn::framework {

// One file of the embedded front end, stored as a Brotli stream.
struct EmbeddedAsset {
  std::string_view path;  // request path, e.g. "/index.html"
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;  // bytes once decompressed; 0 when unknown
};

// The table of embedded files, with the page's lookup fall-backs.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  const EmbeddedAsset* find(std::string_view path) const;
  // The request path as given, then with ".html", then with "/index.html"; else the page shell
  // "/index.html" (the page routes by fragment). Null only when the table has no page shell either.
  const EmbeddedAsset* resolve(std::string_view request_path) const;
  std::span<const EmbeddedAsset> entries() const { return assets_; }

 private:
  std::span<const EmbeddedAsset> assets_;
};

// The decompressed bytes. Given their size, they are decoded in one pass into a buffer allocated once:
// growing the output step by step costs a fresh mapping and a copy at every doubling of a
// multi-megabyte file, and page faults and unmappings in a process whose other threads are busy
// starting the web engine take several times as long as in a quiet one.
Expected<std::string> decompress_brotli(std::span<const std::uint8_t> compressed, std::size_t expected_size = 0);

// The Content-Type of a served file, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace velorn::framework
