/*
 * Splits a URL with libcurl's parser and judges from the resulting host text alone whether it is a
 * loopback address. Nothing is resolved or connected to.
 */
#include "framework/loopback_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <string_view>

namespace velorn::framework {

// Leaves `out` untouched on failure. Both strings belong to curl and are copied before they are
// freed; curl_free accepts the null left by a step that never ran.
bool read_scheme_and_host(const std::string& url, UrlSchemeAndHost& out) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  const bool read = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (read) out = UrlSchemeAndHost{scheme, host};
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return read;
}

bool names_loopback_address(const std::string& url) {
  UrlSchemeAndHost parts;
  if (!read_scheme_and_host(url, parts)) return false;
  const std::string_view host = parts.host;
  if (host == "[::1]") return true;
  // curl has already normalised IPv4 literals to dotted-quad form.
  return host.starts_with("127.") && std::count(host.begin(), host.end(), '.') == 3 &&
         host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace velorn::framework
