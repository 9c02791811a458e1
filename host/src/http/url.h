#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/expected.h"
#include "http/url_host.h"

namespace velorn::http {

// A URL parsed by the rules of the WHATWG URL standard (the rules browsers follow), so that what
// the page shows and what is sent agree.
struct Url {
  std::string scheme;
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  bool has_opaque_path = false;
  std::vector<std::string> path;  // segments; when the path is opaque, its one text
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  // The port, or the scheme's default port when there is one.
  std::optional<std::uint16_t> port_or_default() const;
  std::string path_text() const;
  // The whole URL in its normalised serialisation.
  std::string href() const;
};

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses `input`, relative to `base` when one is given. The failure is a short description such as
// "relative URL without a base", "empty host" or "invalid port number".
Expected<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace velorn::http
