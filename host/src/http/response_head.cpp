/*
 * Builds a response head from single lines and answers questions about it. add_line is a small
 * state machine: a status line resets the state, header lines add to it, and an empty line
 * completes it unless the status is 1xx. The lookups read the raw headers collected so far.
 * map_response_headers and headers_size stand apart from the class and prepare headers for the
 * page.
 */
#include "http/response_head.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "text/ascii_case.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace velorn::http {

namespace {

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The code of a status line such as "HTTP/1.1 200 OK" or "HTTP/2 204".
std::uint16_t parse_status(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  // Anything but three digits after the first space gives 0, which is not a 1xx status, so the
  // empty line still completes such a head.
  if (rest.size() < 3) return 0;
  std::uint16_t code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    code = static_cast<std::uint16_t>(code * 10 + (rest[i] - '0'));
  }
  return code;
}

// A run of decimal digits as a number; absent for anything else or past 2^64 - 1.
std::optional<std::uint64_t> decimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap unnoticed.
    // 1844674407370955161 may still take a final 5, which gives 2^64 - 1, but not a 6.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

bool ResponseHead::add_line(std::string_view raw) {
  std::string_view line = without_line_end(raw);
  if (line.starts_with("HTTP/")) {
    status_ = parse_status(line);
    headers_.clear();
    complete_ = false;
    return false;
  }
  if (line.empty()) {
    // An interim response is followed by the real one.
    if (status_ >= 100 && status_ < 200) return false;
    complete_ = true;
    return true;
  }
  // Without an earlier header there is no value to continue, and back() on an empty vector is
  // undefined.
  if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
    // An obsolete folded line continues the previous value.
    headers_.back().value.push_back(' ');
    headers_.back().value.append(text::trim_spaces_and_tabs(line));
    return false;
  }
  std::size_t colon = line.find(':');
  // A line without a colon is skipped and does not fail the head.
  if (colon == std::string_view::npos) return false;
  headers_.push_back({std::string(line.substr(0, colon)), std::string(text::trim_spaces_and_tabs(line.substr(colon + 1)))});
  return false;
}

// The pointer leads into the collected headers, so the next add_line may invalidate it; null means
// no such header.
const std::string* ResponseHead::first(std::string_view name) const {
  for (const auto& h : headers_) {
    if (text::ascii_iequals(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::string ResponseHead::content_encoding() const {
  const std::string* value = first("content-encoding");
  if (!value) return "";
  for (char c : *value) {
    if (!((c >= 0x20 && c < 0x7F) || c == '\t')) return "";
  }
  return *value;
}

Expected<std::optional<std::uint64_t>> ResponseHead::content_length() const {
  std::optional<std::uint64_t> agreed;
  for (const auto& h : headers_) {
    if (!text::ascii_iequals(h.name, "content-length")) continue;
    std::string_view rest = h.value;
    for (;;) {
      std::size_t comma = rest.find(',');
      // Elements that are no number are skipped: "5, 5" and "x, 5" both give 5, while "5, 6"
      // fails. With no comma left, substr takes all the rest.
      if (auto n = decimal(text::trim_spaces_and_tabs(rest.substr(0, comma)))) {
        if (agreed && *agreed != *n) return Failure{"conflicting Content-Length headers"};
        agreed = n;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return agreed;
}

// The hash map groups the values but has no order of its own, so a separate list records when each
// name first came. Set-Cookie: a, Date: d, set-cookie: b comes out as set-cookie a, set-cookie b,
// date d.
std::vector<HttpHeader> map_response_headers(const std::vector<RawHeader>& headers) {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<std::string>> values;
  for (const auto& h : headers) {
    std::string name = text::utf8_lossy(text::ascii_lowercase(h.name));
    // Leaves an existing entry alone, so a repeated name adds to its values and enters the order
    // once.
    auto [it, inserted] = values.try_emplace(name);
    if (inserted) order.push_back(name);
    it->second.push_back(text::utf8_lossy(h.value));
  }
  std::vector<HttpHeader> mapped;
  mapped.reserve(headers.size());
  for (const auto& name : order) {
    // Moving the values out is fine because each name occurs once in the order.
    for (auto& value : values[name]) mapped.push_back({name, std::move(value)});
  }
  return mapped;
}

std::uint64_t headers_size(const std::vector<HttpHeader>& headers) {
  std::uint64_t total = 0;
  // "etag" with the value "abc" adds 4 + 3 + 4 = 11.
  for (const auto& h : headers) total += h.name.size() + h.value.size() + 4;
  return total;
}

}  // namespace velorn::http
