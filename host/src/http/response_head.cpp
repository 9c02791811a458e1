#include "http/response_head.h"

#include <unordered_map>

#include "files/utf8.h"
#include "http/header_rules.h"

namespace velorn::http {

namespace {

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The code of a status line such as "HTTP/1.1 200 OK" or "HTTP/2 204".
std::uint16_t parse_status(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  if (rest.size() < 3) return 0;
  std::uint16_t code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    code = static_cast<std::uint16_t>(code * 10 + (rest[i] - '0'));
  }
  return code;
}

// The version of a status line in the page's spelling: the client writes HTTP/2 and HTTP/3 without
// a minor version.
std::string parse_version(std::string_view line) {
  std::string_view version = line.substr(0, line.find(' '));
  if (version == "HTTP/2") return "HTTP/2.0";
  if (version == "HTTP/3") return "HTTP/3.0";
  return std::string(version);
}

}  // namespace

bool ResponseHead::add_line(std::string_view raw) {
  std::string_view line = without_line_end(raw);
  if (line.starts_with("HTTP/")) {
    status_ = parse_status(line);
    version_ = parse_version(line);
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
  if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
    // An obsolete folded line continues the previous value.
    headers_.back().value.push_back(' ');
    headers_.back().value.append(trim_ows(line));
    return false;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  headers_.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
  return false;
}

const std::string* ResponseHead::first(std::string_view name) const {
  for (const auto& h : headers_) {
    if (ascii_iequals(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::vector<HttpHeader> map_response_headers(const std::vector<RawHeader>& headers) {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<std::string>> values;
  for (const auto& h : headers) {
    std::string name = files::utf8_lossy(ascii_lowercase(h.name));
    auto [it, inserted] = values.try_emplace(name);
    if (inserted) order.push_back(name);
    it->second.push_back(files::utf8_lossy(h.value));
  }
  std::vector<HttpHeader> mapped;
  mapped.reserve(headers.size());
  for (const auto& name : order) {
    for (auto& value : values[name]) mapped.push_back({name, std::move(value)});
  }
  return mapped;
}

std::uint64_t headers_size(const std::vector<HttpHeader>& headers) {
  std::uint64_t total = 0;
  for (const auto& h : headers) total += h.name.size() + h.value.size() + 4;
  return total;
}

}  // namespace velorn::http
