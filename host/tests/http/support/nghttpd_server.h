#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "test_server.h"

namespace velorn::testing {

// An nghttpd process (HTTP/2 over TLS only) on 127.0.0.1 serving the files of `document_root`.
class NghttpdServer {
 public:
  NghttpdServer(const std::filesystem::path& document_root, const TlsIdentity& identity);
  ~NghttpdServer();
  NghttpdServer(const NghttpdServer&) = delete;
  NghttpdServer& operator=(const NghttpdServer&) = delete;

  std::string url(std::string_view path) const;

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace velorn::testing
