#pragma once

#include <cstddef>
#include <string_view>

namespace velorn::text {

// Growable text for answers that may run to tens of megabytes. Room is taken as the text grows;
// once large, the text lives in a memory mapping of its own, which the system grows in place or
// moves without copying, so growing never copies what is already written. Always followed by a zero
// byte, so the text can be handed on as a C string.
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer();
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Makes room for at least `capacity` characters in all.
  void reserve(std::size_t capacity);
  void append(std::string_view text);
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Adds `n` characters that the caller writes at the answered address; their content is unset.
  char* extend(std::size_t n);
  // Gives back the room beyond the text.
  void shrink_to_fit();

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  const char* c_str() const { return data_ ? data_ : ""; }

 private:
  void resize_storage(std::size_t capacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // characters, not counting the zero byte after them
  bool mapped_ = false;
};

}  // namespace velorn::text
