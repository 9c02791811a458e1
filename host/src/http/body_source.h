#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/expected.h"
#include "http/http_result.h"

namespace velorn::http {

// A file opened for a request body, with the size its metadata gave when it was opened.
class OpenFile {
 public:
  OpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

// Opens `path` for reading; a path whose metadata cannot be read, that is not a regular file or
// that cannot be opened gives kind `file_not_found`, "File not found: {path}".
OrError<OpenFile> open_file_body(const std::string& path);

// A request body of known length made of in-memory pieces and open files, read in order. Files are
// never loaded whole: they are read in 4096-byte chunks as the request goes out. The body can start
// over from its beginning (for a redirect that keeps it).
class BodySource {
 public:
  static constexpr std::size_t kFileChunk = 4096;

  void append(std::string bytes);
  void append(OpenFile file);

  std::uint64_t size() const { return size_; }
  // Copies up to `capacity` bytes into `buffer`; answers 0 at the end. A file that ends before the
  // size its metadata announced, or that cannot be read, fails the body.
  Expected<std::size_t> read(char* buffer, std::size_t capacity);
  // Positions the next read at `offset` from the beginning.
  bool seek(std::uint64_t offset);

 private:
  struct Piece {
    std::string bytes;
    std::unique_ptr<OpenFile> file;
    std::uint64_t size() const { return file ? file->size() : bytes.size(); }
  };
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
  std::size_t piece_ = 0;       // the piece the next read starts in
  std::uint64_t offset_ = 0;    // within that piece
};

}  // namespace velorn::http
