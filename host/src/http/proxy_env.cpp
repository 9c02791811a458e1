/*
 * Chooses the proxy for a URL from environment variables, which are read through a lookup function
 * passed in by the caller. proxy_for first rules out the cases that go direct (REQUEST_METHOD set,
 * no host, host exempt) and only then reads the proxy settings. Exemption takes one of two paths:
 * a host that is an IP address is compared bit by bit with address entries, any other host by name
 * with domain entries. IPv4 and IPv6 share one 16-byte form so that a single comparison serves
 * both.
 */
#include "http/proxy_env.h"

#include <cstdlib>
#include <vector>

#include "text/ascii_case.h"
#include "text/trim.h"

namespace velorn::http {

namespace {

struct Setting {
  const char* name;
  std::string value;
};

// An empty value counts as unset, so an empty upper-case variable still lets the lower-case one
// through. The name is kept so that an unusable setting can be reported by it.
std::optional<Setting> first_setting(const EnvironmentLookup& env, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    if (auto value = env(name); value && !value->empty()) return Setting{name, std::move(*value)};
  }
  return std::nullopt;
}

std::optional<std::string> first_set(const EnvironmentLookup& env, const char* upper, const char* lower) {
  auto setting = first_setting(env, upper, lower);
  return setting ? std::optional<std::string>(std::move(setting->value)) : std::nullopt;
}

// A proxy setting as the address handed to the client; absent when it is not an http or https URL
// with a host. A setting without a scheme means http.
std::optional<std::string> proxy_address(const std::string& setting) {
  std::string text = setting.find("://") == std::string::npos ? "http://" + setting : setting;
  auto url = parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host || url->host->text.empty()) {
    return std::nullopt;
  }
  std::string address = url->scheme + "://";
  if (!url->username.empty() || !url->password.empty()) address += url->username + ":" + url->password + "@";
  // Only http and https get this far, and both have a default port, so there is a port to write
  // even when the setting names none.
  address += url->host->text + ":" + std::to_string(*url->port_or_default());
  return address;
}

// Tries the scheme's own setting, then ALL_PROXY. An unusable value does not end the search: its
// variable name is noted, and the note stays in the result even when ALL_PROXY then gives an
// address.
ProxyChoice setting_for(std::string_view scheme, const EnvironmentLookup& env) {
  ProxyChoice choice;
  auto scheme_setting = scheme == "https" ? first_setting(env, "HTTPS_PROXY", "https_proxy") : first_setting(env, "HTTP_PROXY", "http_proxy");
  for (auto setting : {scheme_setting, first_setting(env, "ALL_PROXY", "all_proxy")}) {
    if (!setting) continue;
    if ((choice.address = proxy_address(setting->value))) return choice;
    choice.unusable_settings.emplace_back(setting->name);
  }
  return choice;
}

std::string_view without_brackets(std::string_view s) {
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
  return s;
}

// An address as 16 bytes (IPv4 mapped into IPv6), for prefix comparison.
std::optional<std::array<std::uint8_t, 16>> address_bytes(std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  if (text.find(':') != std::string_view::npos) {
    auto v6 = parse_ipv6(text);
    if (!v6) return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i) {
      bytes[2 * i] = static_cast<std::uint8_t>((*v6)[i] >> 8);
      bytes[2 * i + 1] = static_cast<std::uint8_t>((*v6)[i] & 0xFF);
    }
    return bytes;
  }
  // Only the dotted-decimal form: a NO_PROXY entry is not a URL host.
  int parts = 0;
  for (char c : text) {
    if (c == '.') ++parts;
    else if (c < '0' || c > '9') return std::nullopt;
  }
  // Exactly three dots are required, so "10.1" is no address here and is matched as a domain name.
  if (parts != 3) return std::nullopt;
  auto v4 = parse_ipv4(text);
  if (!v4) return std::nullopt;
  bytes[10] = bytes[11] = 0xFF;
  for (int i = 0; i < 4; ++i) bytes[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*v4 >> (24 - 8 * i));
  return bytes;
}

bool address_matches(const std::array<std::uint8_t, 16>& host, std::string_view entry) {
  std::string_view address = entry;
  // -1 means the entry has no "/", and the whole address must then match.
  int prefix = -1;
  if (auto slash = entry.find('/'); slash != std::string_view::npos) {
    address = entry.substr(0, slash);
    std::string_view bits = entry.substr(slash + 1);
    // At most three digits keep the number at 999 or below, so it cannot overflow before the range
    // check.
    if (bits.empty() || bits.size() > 3) return false;
    prefix = 0;
    for (char c : bits) {
      if (c < '0' || c > '9') return false;
      prefix = prefix * 10 + (c - '0');
    }
  }
  auto network = address_bytes(without_brackets(address));
  if (!network) return false;
  bool v4 = address.find(':') == std::string_view::npos;
  int total = v4 ? 32 : 128;
  if (prefix < 0) prefix = total;
  if (prefix > total) return false;
  if (v4) prefix += 96;
  for (int bit = 0; bit < prefix; ++bit) {
    // Bits count from the top of each byte: bit 9 is in byte 1 under mask 0x40.
    auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    if ((host[static_cast<std::size_t>(bit / 8)] & mask) != ((*network)[static_cast<std::size_t>(bit / 8)] & mask)) return false;
  }
  return true;
}

bool domain_matches(std::string_view host, std::string_view entry) {
  // "*.example.com" first becomes ".example.com", and the next line drops the dot. An entry of
  // dots and star alone ends up empty and matches nothing.
  if (entry.starts_with("*.")) entry.remove_prefix(1);
  if (entry.starts_with(".")) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (text::ascii_iequals(host, entry)) return true;
  // The character before the suffix must be a dot: "example.com" covers "api.example.com" but not
  // "myexample.com".
  return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
         text::ascii_iequals(host.substr(host.size() - entry.size()), entry);
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate the pointer from
    // getenv.
    return std::string(value);
  };
}

std::string shown_proxy(std::string_view address) {
  std::size_t authority = address.find("://");
  authority = authority == std::string_view::npos ? 0 : authority + 3;
  std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(address);
  return std::string(address.substr(0, authority)) + std::string(address.substr(at + 1));
}

bool is_proxy_exempt(std::string_view host, std::string_view no_proxy) {
  auto host_address = address_bytes(without_brackets(host));
  std::size_t start = 0;
  while (start <= no_proxy.size()) {
    std::size_t comma = no_proxy.find(',', start);
    std::string_view entry = text::trim_spaces_and_tabs(no_proxy.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // After the last entry, start moves past the size, which ends the loop.
    start = comma == std::string_view::npos ? no_proxy.size() + 1 : comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (host_address ? address_matches(*host_address, entry) : domain_matches(host, entry)) return true;
  }
  return false;
}

ProxyChoice proxy_for(const Url& url, const EnvironmentLookup& env) {
  // Being set is enough here, even to an empty value, unlike the proxy settings.
  if (env("REQUEST_METHOD")) return {};
  if (!url.host) return {};
  if (auto no_proxy = first_set(env, "NO_PROXY", "no_proxy"); no_proxy && is_proxy_exempt(url.host->text, *no_proxy)) {
    return {};
  }
  return setting_for(url.scheme, env);
}

}  // namespace velorn::http
