#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace velorn::framework {

// The path, on the page's own origin, where the page posts an HTML document to be shown in a frame
// of its own: a form field named "html", sent form-encoded and aimed at that frame.
inline constexpr std::string_view kHtmlPreviewPath = "/preview";

// What the preview document is served with. It may not run or load scripts, connect anywhere, send
// forms or load anything but inline styles and data: images, and it is sandboxed even when it is
// loaded outside a sandboxed frame, so it can neither reach the page's bridge nor navigate the window.
inline constexpr const char* kHtmlPreviewPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:; form-action 'none'; "
    "base-uri 'none'; sandbox";

// The value of the "html" field of an application/x-www-form-urlencoded body ("+" as a space,
// "%XX" as its byte); nullopt when the body has no such field.
std::optional<std::string> html_preview_field(std::string_view form_body);

// Answers a request for kHtmlPreviewPath: a POST with the field gets the document under
// kHtmlPreviewPolicy; anything else gets an error and no document.
void serve_html_preview(WebKitURISchemeRequest* request);

}  // namespace velorn::framework
