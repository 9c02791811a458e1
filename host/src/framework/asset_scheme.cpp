/*
 * Answers the web view's requests on the custom scheme. Each request enters through serve, which
 * tries the fixed paths for the preview, the reader script and the large answers before it falls
 * back to the embedded files. Bodies go out as GLib memory streams that do not copy their data, so
 * each branch must see to it that the bytes live as long as the stream. The references shared by
 * the requests travel in one Served object owned by the registration.
 */
#include "framework/asset_scheme.h"

#include "framework/html_preview.h"

#include <libsoup/soup.h>

#include <charconv>
#include <memory>
#include <string>

namespace velorn::framework {

namespace {

// The request does not take over the error, so it is freed here once reported.
void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Holds references and owns nothing: the callback's user data is a single pointer, and this
// bundles the three objects behind it.
struct Served {
  const Context& context;
  DecodedAssets& decoded;
  LargeReplies& large_replies;
};

// Setting headers replaces the whole map, so the content type goes into it too.
void finish_with_body(WebKitURISchemeRequest* request, const Context& context, GInputStream* stream, gint64 size,
                      const std::string& content_type) {
  // Takes over the caller's reference to `stream`, which is released at the end; `size` must be
  // the exact byte count of the stream.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // The type carries a charset suffix, as in "text/html; charset=utf-8", so a prefix is compared.
  // The policy governs documents, and scripts, styles and images go without it.
  if (content_type.starts_with("text/html")) {
    soup_message_headers_append(headers, "Content-Security-Policy", context.content_security_policy.c_str());
  }
  // The response takes ownership of the header map, so it must not be released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // WebKit holds its own references while it sends the body; these two calls give up the ones from
  // creation.
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_large_reply_reader(WebKitURISchemeRequest* request, const Context& context) {
  const std::string_view script = large_reply_reader_script();
  // With no destroy function the stream neither copies nor frees the text, so the script must view
  // storage that outlives the request.
  GInputStream* stream = g_memory_input_stream_new_from_data(script.data(), static_cast<gssize>(script.size()), nullptr);
  finish_with_body(request, context, stream, static_cast<gint64>(script.size()), std::string(content_type_for(kLargeReplyReaderPath)));
}

// `where` is the token and the piece's index, "<token>/<index>". The stream reads the piece out of
// the answer's own text, which it keeps alive until it is finalised.
void serve_large_reply(WebKitURISchemeRequest* request, LargeReplies& large_replies, std::string_view where) {
  // For "abc/2" the token is "abc" and the index 2. Without a slash `digits` stays empty, which is
  // refused below.
  const std::size_t slash = where.find('/');
  std::size_t index = 0;
  const std::string_view digits = slash == std::string_view::npos ? std::string_view() : where.substr(slash + 1);
  const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // The number must fill the rest of the path: "2x" stops before the "x" and is refused, as are
  // "-1" and a value too large for size_t. Malformed paths do not reach the store.
  auto piece = digits.empty() || failed != std::errc() || end != digits.data() + digits.size()
                   ? std::nullopt
                   : large_replies.piece(where.substr(0, slash), index);
  if (!piece) {
    finish_with_error(request, "This answer was read already, or never kept");
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(piece->text.data(), static_cast<gssize>(piece->text.size()), [](gpointer) {});
  // The shared pointer is moved to the heap and tied to the stream, so finalising the stream drops
  // this hold on the answer. `piece->text` stays usable afterwards because the answer it views is
  // still held.
  g_object_set_data_full(G_OBJECT(stream), "velorn-answer", new std::shared_ptr<const Outcome>(std::move(piece->answer)),
                         [](gpointer data) { delete static_cast<std::shared_ptr<const Outcome>*>(data); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(piece->text.size()));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  // The bindings name the referenced objects themselves, so taking a decoded file or a piece
  // changes the shared stores, although Served is const here.
  const auto& [context, decoded, large_replies] = *static_cast<const Served*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && std::string_view(path) == kHtmlPreviewPath) {
    serve_html_preview(request);
    return;
  }
  if (path && std::string_view(path) == kLargeReplyReaderPath) {
    serve_large_reply_reader(request, context);
    return;
  }
  // A prefix match, unlike the two exact ones above, because the token and index follow it. These
  // checks must come before resolve, which would answer an unknown path with the page shell.
  if (path && std::string_view(path).starts_with(kLargeReplyPath)) {
    serve_large_reply(request, large_replies, std::string_view(path).substr(kLargeReplyPath.size()));
    return;
  }
  // A missing path is treated as the root. Null comes back just when the table lacks the page
  // shell too, hence the wording of the error.
  const EmbeddedAsset* asset = context.assets.resolve(path ? path : "/");
  if (!asset) {
    finish_with_error(request, "The front end is not embedded in this build");
    return;
  }
  // May block until the background decoder has finished this file.
  auto body = decoded.take(*asset);
  if (!body) {
    finish_with_error(request, body.error().c_str());
    return;
  }
  // On the heap, so that the address given to the stream stays fixed after this function returns.
  auto* bytes = new std::string(std::move(body.value()));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes->data(), static_cast<gssize>(bytes->size()), [](gpointer) {});
  // The stream holds the bytes until it is finalised.
  g_object_set_data_full(G_OBJECT(stream), "velorn-bytes", bytes,
                         [](gpointer data) { delete static_cast<std::string*>(data); });
  const std::string content_type(content_type_for(asset->path));
  finish_with_body(request, context, stream, static_cast<gint64>(bytes->size()), content_type);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const Context& context, DecodedAssets& decoded,
                           LargeReplies& large_replies) {
  // The web context owns the Served object and deletes it through the destroy function when the
  // registration goes away.
  webkit_web_context_register_uri_scheme(web_context, context.scheme.c_str(), serve, new Served{context, decoded, large_replies},
                                         [](gpointer served) { delete static_cast<Served*>(served); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Secure keeps the scheme from being treated as mixed content; CORS-enabled lets pages make
  // cross-origin requests to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, context.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.scheme.c_str());
}

}  // namespace velorn::framework
