/*
 * Decides, for each navigation WebKit asks about, whether the view may go there. The
 * keep_on_origin function hooks decide onto the view's signal together with a heap-allocated
 * Policy; decide then consults may_navigate_to, which builds on is_same_origin. URIs are compared
 * in parsed form, and one that does not parse matches no origin.
 */
#include "framework/navigation_policy.h"

#include "framework/html_preview.h"

#include <memory>

namespace velorn::framework {

namespace {

// Owned by the signal connection, which deletes it when the handler goes.
struct Policy {
  std::string origin;
  std::function<void(const std::string&)> open_outside;
};

using UriPointer = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// The copy supplies the terminating zero that a string_view lacks. The result is null for text
// that is no absolute URI, so callers test it first.
UriPointer parse(std::string_view text) {
  std::string copy(text);
  return UriPointer(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
}

bool is_web_address(const char* uri) {
  auto parsed = parse(uri ? uri : "");
  if (!parsed) return false;
  std::string_view scheme = g_uri_get_scheme(parsed.get());
  return scheme == "https" || scheme == "http";
}

// TRUE tells WebKit the decision has been made here, so it is returned only after an ignore; FALSE
// leaves the decision to WebKit's default.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // what to do with a reply: WebKit's
  const auto* policy = static_cast<const Policy*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    if (is_web_address(uri) && policy->open_outside) policy->open_outside(uri);
    return TRUE;
  }
  // WebKit gives a navigation's request no method here; a form's is told by the kind of navigation.
  const auto kind = webkit_navigation_action_get_navigation_type(action);
  const bool by_form = kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (uri && may_navigate_to(uri, by_form, policy->origin)) return FALSE;  // WebKit goes ahead
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

bool is_same_origin(std::string_view uri, std::string_view origin) {
  auto a = parse(uri), b = parse(origin);
  if (!a || !b) return false;
  auto text = [](const char* s) { return std::string_view(s ? s : ""); };
  // Schemes compare without regard to case, hosts exactly. A missing host counts as empty and a
  // missing port as -1.
  return g_ascii_strcasecmp(g_uri_get_scheme(a.get()), g_uri_get_scheme(b.get())) == 0 &&
         text(g_uri_get_host(a.get())) == text(g_uri_get_host(b.get())) &&
         g_uri_get_port(a.get()) == g_uri_get_port(b.get());
}

bool may_navigate_to(std::string_view uri, bool by_form, std::string_view origin) {
  if (!is_same_origin(uri, origin)) return false;
  // Fetched any other way, the preview address would leave the view on an error page.
  auto parsed = parse(uri);
  // Parsing succeeded once already in is_same_origin, so the pointer is not null here.
  return by_form || std::string_view(g_uri_get_path(parsed.get())) != kHtmlPreviewPath;
}

void keep_on_origin(WebKitWebView* view, std::string origin, std::function<void(const std::string&)> open_outside) {
  auto* policy = new Policy{std::move(origin), std::move(open_outside)};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide), policy,
                        [](gpointer data, GClosure*) { delete static_cast<Policy*>(data); }, G_CONNECT_DEFAULT);
}

}  // namespace velorn::framework
