/*
 * Keeps a growing text in a heap block while small and in an anonymous memory mapping once large.
 * Writes go through extend, which calls resize_storage when room runs out; that function alone
 * moves text between the two kinds of storage. mapped_ records which kind data_ is, and so how it
 * must be released.
 */
#include "text/text_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace velorn::text {

namespace {

// From this size on the text gets a mapping of its own.
constexpr std::size_t kMappedFrom = 1u << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2u << 20;

// Counts the zero byte and rounds up to whole pages: 4095 gives 4096, 4096 gives 8192. A mapped
// capacity_ is the mapping's size less one, so this gives back the exact length to unmap.
std::size_t mapping_bytes(std::size_t capacity) { return (capacity + 1 + kPage - 1) / kPage * kPage; }

// A large text is written once from start to end; huge pages, where the system grants them on
// request, save most of the page faults of that first write.
void prefer_huge_pages(char* data, std::size_t bytes) {
  if (bytes >= kHugePage) ::madvise(data, bytes, MADV_HUGEPAGE);
}

}  // namespace

TextBuffer::~TextBuffer() {
  if (mapped_) {
    ::munmap(data_, mapping_bytes(capacity_));
  } else {
    std::free(data_);
  }
}

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    // Takes the old storage and releases it when this block ends.
    TextBuffer gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

// `capacity` must be at least size_. Each failure throws before a member changes, so the old text
// stays intact.
void TextBuffer::resize_storage(std::size_t capacity) {
  if (capacity >= kMappedFrom) {
    const std::size_t bytes = mapping_bytes(capacity);
    void* grown;
    if (mapped_) {
      grown = ::mremap(data_, mapping_bytes(capacity_), bytes, MREMAP_MAYMOVE);
    } else {
      grown = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (grown != MAP_FAILED) {
        if (data_) std::memcpy(grown, data_, size_ + 1);
        std::free(data_);
      }
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    prefer_huge_pages(data_, bytes);
    mapped_ = true;
    capacity_ = bytes - 1;
  } else if (mapped_) {
    void* small = std::malloc(capacity + 1);
    if (!small) throw std::bad_alloc();
    std::memcpy(small, data_, size_ + 1);
    ::munmap(data_, mapping_bytes(capacity_));
    data_ = static_cast<char*>(small);
    mapped_ = false;
    capacity_ = capacity;
  } else {
    void* grown = std::realloc(data_, capacity + 1);
    if (!grown) throw std::bad_alloc();
    // A fresh heap block needs its zero byte set here, as reserve writes no text; a new mapping is
    // already zeroed.
    if (!data_) static_cast<char*>(grown)[0] = '\0';
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
}

void TextBuffer::reserve(std::size_t capacity) {
  if (capacity > capacity_) resize_storage(capacity);
}

char* TextBuffer::extend(std::size_t n) {
  // Doubling keeps reallocations few: 10 more characters at size 250 and capacity 256 give 512.
  // Testing data_ makes even extend(0) allocate, since the zero byte is written below.
  if (!data_ || size_ + n > capacity_) resize_storage(std::max({size_ + n, capacity_ * 2, std::size_t{256}}));
  char* at = data_ + size_;
  size_ += n;
  data_[size_] = '\0';
  return at;
}

void TextBuffer::append(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(extend(text.size()), text.data(), text.size());
}

void TextBuffer::shrink_to_fit() {
  if (!data_) return;
  // A mapping shrinks only by whole pages, so smaller savings are ignored.
  if (mapped_ ? mapping_bytes(size_) < mapping_bytes(capacity_) : size_ < capacity_) resize_storage(size_);
}

}  // namespace velorn::text
