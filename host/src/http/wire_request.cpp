/*
 * Turns a request description and its parsed URL into the method, headers and body source to send.
 * build_wire_request takes the credentials out of the URL, checks and copies the headers, fills in
 * defaults and last of all has BodyVisitor encode the body. The body comes last because the
 * visitor works on the same header list and must see whether the caller chose a content type. The
 * first problem found ends the build with an error.
 */
#include "http/wire_request.h"

#include <algorithm>

#include "http/form_urlencoded.h"
#include "http/header_rules.h"
#include "http/media_types.h"
#include "http/multipart.h"
#include "http/percent_encoding.h"
#include "text/ascii_case.h"
#include "text/base64.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace velorn::http {

namespace {

// Clears the credentials in `url` as it reads them, so it must run before the URL is moved into
// the request. They are cleared even if a header later takes precedence. The parts are stored
// percent-encoded and decoded here; a user name alone gives "name:".
std::optional<HttpHeader> basic_auth_from(Url& url) {
  if (url.username.empty() && url.password.empty()) return std::nullopt;
  std::string credentials = percent_decode(url.username) + ":" + percent_decode(url.password);
  url.username.clear();
  url.password.clear();
  return HttpHeader{"authorization", "Basic " + text::base64_encode(credentials)};
}

// Encodes each kind of body and adjusts the headers to match. The operators are const yet can
// change the list, because the member is a reference to it.
struct BodyVisitor {
  std::vector<HttpHeader>& headers;

  OrError<std::unique_ptr<BodySource>> operator()(const NoBody&) const { return std::unique_ptr<BodySource>(); }

  OrError<std::unique_ptr<BodySource>> operator()(const TextBody& text) const { return from_bytes(text.text); }

  OrError<std::unique_ptr<BodySource>> operator()(const UrlencodedBody& form) const {
    if (!has_header(headers, "content-type")) headers.push_back({"content-type", "application/x-www-form-urlencoded"});
    return from_bytes(encode_form_urlencoded(form.fields));
  }

  OrError<std::unique_ptr<BodySource>> operator()(const MultipartBody& multipart) const {
    // The caller's content type cannot stay, because the header has to name the boundary made for
    // this body. A given length would not match the encoded form either.
    remove_headers(headers, "content-type");
    remove_headers(headers, "content-length");
    auto form = build_multipart_form(multipart.parts, make_boundary());
    if (const auto* error = error_of(form)) return *error;
    auto& built = std::get<MultipartForm>(form);
    headers.push_back({"content-type", built.content_type()});
    return std::make_unique<BodySource>(std::move(built.body));
  }

  OrError<std::unique_ptr<BodySource>> operator()(const FileBody& file) const {
    auto opened = open_file_body(file.path);
    if (const auto* error = error_of(opened)) return *error;
    if (!has_header(headers, "content-type")) {
      std::string type = file.content_type ? std::string(text::trim_unicode_whitespace(*file.content_type)) : "";
      // A blank content type counts as none, and the type is then guessed from the path.
      if (type.empty()) type = guess_media_type(file.path);
      // This value did not pass through the header loop in build_wire_request, so it gets the same
      // check here.
      if (!is_valid_header_value(type)) return HttpError{HttpErrorKind::other, "Invalid Content-Type: " + type};
      headers.push_back({"content-type", type});
    }
    // The length comes from the file's metadata, whatever the headers said.
    remove_headers(headers, "content-length");
    auto body = std::make_unique<BodySource>();
    body->append(std::move(std::get<OpenFile>(opened)));
    return body;
  }

  static OrError<std::unique_ptr<BodySource>> from_bytes(std::string bytes) {
    auto body = std::make_unique<BodySource>();
    body->append(std::move(bytes));
    return body;
  }
};

}  // namespace

void remove_headers(std::vector<HttpHeader>& headers, std::string_view name) {
  std::erase_if(headers, [&](const HttpHeader& h) { return text::ascii_iequals(h.name, name); });
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const HttpHeader& h) { return text::ascii_iequals(h.name, name); });
}

OrError<WireRequest> build_wire_request(const HttpRequestSpec& spec, Url url) {
  WireRequest request;
  request.method = spec.method;
  auto url_auth = basic_auth_from(url);
  request.url = std::move(url);

  for (const auto& header : spec.headers) {
    if (!is_http_token(header.name)) return HttpError{HttpErrorKind::other, "Invalid header name: " + header.name};
    if (!is_valid_header_value(header.value)) {
      return HttpError{HttpErrorKind::other, "Invalid value for header " + header.name};
    }
    request.headers.push_back({text::ascii_lowercase(header.name), header.value});
  }
  // Goes in front of the caller's headers, and only if none of them is an authorization header in
  // whatever case.
  if (url_auth && !has_header(request.headers, "authorization")) request.headers.insert(request.headers.begin(), *url_auth);
  if (!has_header(request.headers, "accept")) request.headers.push_back({"accept", "*/*"});

  auto body = std::visit(BodyVisitor{request.headers}, spec.body);
  if (const auto* error = error_of(body)) return *error;
  request.body = std::move(std::get<std::unique_ptr<BodySource>>(body));
  return request;
}

}  // namespace velorn::http
