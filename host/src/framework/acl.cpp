/*
 * Decides from tables set at construction whether a window may call a command and whether a URL
 * may be opened. Both checks are linear searches in which one match is enough, so an empty table
 * refuses everything.
 */
#include "framework/acl.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace velorn::framework {

Acl::Acl(std::vector<Grant> grants, std::vector<UrlScopePattern> open_url_scope)
    : grants_(std::move(grants)), open_url_scope_(std::move(open_url_scope)) {}

bool Acl::allows(std::string_view window_label, std::string_view command) const {
  return std::any_of(grants_.begin(), grants_.end(), [&](const Grant& g) {
    // Matching is exact and case-sensitive. "*" is the one wildcard, so a pattern such as "main*"
    // would match just a window with that literal label.
    return g.command == command && (g.window_pattern == "*" || g.window_pattern == window_label);
  });
}

std::optional<std::string> Acl::openable_url(std::string_view url) const {
  std::string text(url);
  // Path, query and fragment stay as encoded: decoded, an escaped `&`, `=` or `+` inside a value (a
  // callback URL with its own query, a state) would be written back as a separator.
  constexpr auto kept_encoded = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), kept_encoded, nullptr), &g_uri_unref);
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const int port = g_uri_get_port(uri.get());
  std::string_view path = g_uri_get_path(uri.get());
  // A fragment does not count against the root: "/#x" still passes a root-only pattern, while
  // "/?x=1" needs any_path.
  const bool root_only = (path.empty() || path == "/") && !g_uri_get_query(uri.get());
  const bool in_scope = std::any_of(open_url_scope_.begin(), open_url_scope_.end(), [&](const UrlScopePattern& p) {
    if (!scheme || p.scheme != scheme) return false;
    if (p.host != "*" && (!host || p.host != host)) return false;
    // GLib reports -1 when the URL names no port, so without any_port even a spelled-out 443 on an
    // https URL is refused.
    if (!p.any_port && port != -1) return false;
    return p.any_path || root_only;
  });
  if (!in_scope) return std::nullopt;
  std::unique_ptr<char, decltype(&g_free)> written(g_uri_to_string(uri.get()), &g_free);
  return std::string(written.get());
}

std::string Acl::refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace velorn::framework
