#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace velorn::framework {

// True when `uri` belongs to `origin` (scheme "://" host, as the page's origin is written): same
// scheme, host and port.
bool is_same_origin(std::string_view uri, std::string_view origin);

// True when the view may go to `uri`, sent there by a form or not: any address of `origin`, but the
// preview address (which shows only a document posted to it) only by a form.
bool may_navigate_to(std::string_view uri, bool by_form, std::string_view origin);

// Keeps the view on the application's own pages: a navigation to any other origin (a link, a
// change of location, a file dropped on the window) is refused, and so is every request for a new
// window; a new window for a web (http or https) address is handed to `open_outside` instead.
void keep_on_origin(WebKitWebView* view, std::string origin, std::function<void(const std::string&)> open_outside);

}  // namespace velorn::framework
