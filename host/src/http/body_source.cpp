/*
 * Serves a request body from a list of strings and open files. Appending adds to the total size;
 * reading walks the list with a cursor made of a piece index and an offset in that piece. `read`
 * moves the cursor forward and `seek` places it anew, so the same body can go out again.
 */
#include "http/body_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velorn::http {

OpenFile::~OpenFile() {
  // A moved-from file holds -1, so only the last owner closes the descriptor.
  if (fd_ >= 0) ::close(fd_);
}

OrError<OpenFile> open_file_body(const std::string& path) {
  HttpError not_found{HttpErrorKind::file_not_found, "File not found: " + path};
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return not_found;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return not_found;
  return OpenFile(fd, static_cast<std::uint64_t>(info.st_size));
}

void BodySource::append(std::string bytes) {
  size_ += bytes.size();
  pieces_.push_back(Piece{std::move(bytes), nullptr});
}

void BodySource::append(OpenFile file) {
  size_ += file.size();
  pieces_.push_back(Piece{{}, std::make_unique<OpenFile>(std::move(file))});
}

Expected<std::size_t> BodySource::read(char* buffer, std::size_t capacity) {
  // Steps over used-up and empty pieces, so that 0 is answered only at the end or for zero
  // capacity.
  while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
    ++piece_;
    offset_ = 0;
  }
  if (piece_ >= pieces_.size() || capacity == 0) return std::size_t{0};
  const Piece& piece = pieces_[piece_];
  auto left = piece.size() - offset_;
  if (!piece.file) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity));
    std::memcpy(buffer, piece.bytes.data() + offset_, n);
    offset_ += n;
    return n;
  }
  auto want = static_cast<std::size_t>(std::min<std::uint64_t>({left, capacity, kFileChunk}));
  for (;;) {
    // The position comes from `offset_`, so `seek` never has to touch the descriptor.
    ssize_t n = ::pread(piece.file->fd(), buffer, want, static_cast<off_t>(offset_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure{"could not read the body file: " + std::system_category().message(errno)};
    if (n == 0) return Failure{"the body file is shorter than when it was opened"};
    offset_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

bool BodySource::seek(std::uint64_t offset) {
  if (offset > size_) return false;
  piece_ = 0;
  // With pieces of 10 and 20 bytes, offset 15 lands at 5 in the second; 30 goes past both, where
  // `read` answers 0.
  while (piece_ < pieces_.size() && offset >= pieces_[piece_].size() && offset > 0) {
    offset -= pieces_[piece_].size();
    ++piece_;
  }
  offset_ = offset;
  return true;
}

}  // namespace velorn::http
