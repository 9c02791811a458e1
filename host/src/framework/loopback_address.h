#pragma once

#include <string>

namespace velorn::framework {

// The scheme and host of an absolute URL, as libcurl reads them (lower-cased scheme, bracketed IPv6).
struct UrlSchemeAndHost {
  std::string scheme;
  std::string host;
};
bool read_scheme_and_host(const std::string& url, UrlSchemeAndHost& out);

// Whether `url` names a loopback address of this computer: 127.0.0.0/8 or [::1]. Addresses only,
// never names such as localhost, which a resolver could send elsewhere.
bool names_loopback_address(const std::string& url);

}  // namespace velorn::framework
