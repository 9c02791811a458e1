#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/expected.h"

namespace velorn::framework {

// Transfers of the updater. Unlike request sending they trust the system's root certificates,
// with SSL_CERT_FILE and SSL_CERT_DIR naming other ones when set. They go only to https addresses,
// or to plain http on a loopback address (this computer), and so does every redirect they follow.

// Whether the updater may fetch from `url`: https, or http to 127.0.0.0/8 or [::1].
bool update_address_allowed(const std::string& url);

struct FetchedText {
  long status = 0;
  std::string body;
};

// GETs `url` and answers its status and body; a body longer than `limit` bytes is refused.
Expected<FetchedText> fetch_text(const std::string& url, std::size_t limit);

struct DownloadCallbacks {
  // Once, when the body starts: its announced length, if any.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // For every piece written.
  std::function<void(std::size_t chunk_length)> progress;
};

// GETs `url` into the open file `fd`; any status but 2xx, a transfer error or a body that ends
// before its announced length is a failure.
Expected<std::uint64_t> download_to_file(const std::string& url, int fd, const DownloadCallbacks& callbacks);

}  // namespace velorn::framework
