#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/expected.h"

namespace velorn::http {

struct Host {
  enum class Kind { domain, ipv4, ipv6, opaque, empty };
  Kind kind = Kind::empty;
  std::string text;  // serialised; an IPv6 address in brackets
};

// Parses the host of a URL: an IPv6 address in brackets, an opaque host (for schemes that are not
// special), or a domain (percent-decoded, mapped to ASCII by IDNA) that may be an IPv4 address.
Expected<Host> parse_host(std::string_view input, bool is_opaque);

// The numeric forms, shared with proxy exemption matching.
Expected<std::uint32_t> parse_ipv4(std::string_view input);
Expected<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace velorn::http
