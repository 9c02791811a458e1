// Fuzz target for the URL parser: no input may crash it, and whatever it accepts must serialise to
// a text that parses back to the same serialisation (alone and against a base).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/url.h"

namespace {

void check_round_trip(const velorn::Expected<velorn::http::Url>& url) {
  if (!url) return;
  std::string href = url->href();
  auto again = velorn::http::parse_url(href);
  if (!again || again->href() != href) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  check_round_trip(velorn::http::parse_url(input));
  static const auto base = velorn::http::parse_url("https://user:pw@example.com:8443/a/b/c?q=1#f");
  check_round_trip(velorn::http::parse_url(input, &*base));
  static const auto file_base = velorn::http::parse_url("file:///C:/dir/file");
  check_round_trip(velorn::http::parse_url(input, &*file_base));
  return 0;
}
