#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/url.h"

namespace velorn::http {

// Reads one environment variable; absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, read at the moment of the call.
EnvironmentLookup process_environment();

struct ProxyChoice {
  // "scheme://[user:password@]host:port", or absent for a direct connection.
  std::optional<std::string> address;
  // The variables looked at and passed over: their values are no http or https URL with a host.
  std::vector<std::string> unusable_settings;
};

// The proxy for a request to `url`: HTTP_PROXY (http URLs) or HTTPS_PROXY (https URLs), else
// ALL_PROXY, each in upper case first and then in lower case; NO_PROXY (or no_proxy) exempts hosts;
// while REQUEST_METHOD is set (a CGI environment, where HTTP_PROXY may come from a request header)
// no proxy is taken at all.
ProxyChoice proxy_for(const Url& url, const EnvironmentLookup& env);

// A proxy address of `proxy_for` as it may be shown: without its user name and password.
std::string shown_proxy(std::string_view address);

// Whether `host` (as a URL serialises it) is exempted by a NO_PROXY list: comma-separated entries,
// "*" for every host, domains (matching themselves and their subdomains, with or without a leading
// ".") and IP addresses or CIDR blocks.
bool is_proxy_exempt(std::string_view host, std::string_view no_proxy);

}  // namespace velorn::http
