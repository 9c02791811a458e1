/*
 * Sends an HTML document posted by the page straight back as a response, so that a frame can show
 * it. `serve_html_preview` refuses other methods, reads the whole body, has `html_preview_field`
 * find and decode the document, then streams it out under the restrictive policy. Nothing is kept
 * between requests, as the decoded text belongs to the response's stream.
 */
#include "framework/html_preview.h"

#include <libsoup/soup.h>


namespace velorn::framework {

namespace {

// An escape counts only when two hex digits follow: "%41+b" gives "A b", while "50%" and "%zz"
// pass through unchanged.
std::string form_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) && g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A null stream yields an empty string, in which the caller then finds no field.
std::string read_all(GInputStream* stream) {
  std::string out;
  char chunk[64 * 1024];
  while (stream) {
    const gssize read = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (read <= 0) break;
    out.append(chunk, static_cast<std::size_t>(read));
  }
  return out;
}

}  // namespace

std::optional<std::string> html_preview_field(std::string_view form_body) {
  constexpr std::string_view name = "html=";
  while (!form_body.empty()) {
    const std::size_t end = form_body.find('&');
    const std::string_view pair = form_body.substr(0, end);
    // The first match wins, and the "=" in the name keeps "html2=x" from matching. Decoding comes
    // after the split at "&", so an ampersand sent as "%26" stays inside the document.
    if (pair.starts_with(name)) return form_decoded(pair.substr(name.size()));
    if (end == std::string_view::npos) break;
    form_body.remove_prefix(end + 1);
  }
  return std::nullopt;
}

void serve_html_preview(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    finish_with_error(request, "A preview is shown only for the document posted to it");
    return;
  }
  auto html = html_preview_field(read_all(webkit_uri_scheme_request_get_http_body(request)));
  if (!html) {
    finish_with_error(request, "The preview was sent no document");
    return;
  }
  // The stream reads these bytes in place and is given no way to free them, so the string is
  // attached to the stream object and deleted with it.
  auto* bytes = new std::string(std::move(*html));
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "velorn-bytes", bytes,
                         [](gpointer data) { delete static_cast<std::string*>(data); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  constexpr const char* content_type = "text/html; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Content-Security-Policy", kHtmlPreviewPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the headers, which is why they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace velorn::framework
