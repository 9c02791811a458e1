#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velorn::http {

// The records exchanged with the page: the request to send and the answer to it.

struct HttpHeader {
  std::string name;
  std::string value;
};

struct FormField {
  std::string name;
  std::string value;
};

struct TextPart {
  std::string name;
  std::string value;
  std::optional<std::string> content_type;
};

struct FilePart {
  std::string name;
  std::string path;
  std::string file_name;  // as announced in the part
  std::optional<std::string> content_type;
  std::optional<std::string> row_id;  // the request row the file is sent for; a file of no row is never sent
};

using MultipartPart = std::variant<TextPart, FilePart>;

struct NoBody {};
struct TextBody {
  std::string text;
};
struct UrlencodedBody {
  std::vector<FormField> fields;
};
struct MultipartBody {
  std::vector<MultipartPart> parts;
};
struct FileBody {
  std::string path;
  std::optional<std::string> content_type;
  std::optional<std::string> row_id;  // as in FilePart
};

using RequestBody = std::variant<NoBody, TextBody, UrlencodedBody, MultipartBody, FileBody>;

struct HttpRequestSpec {
  std::string request_id;
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  RequestBody body;
  std::uint64_t timeout_ms = 0;
  bool follow_redirects = false;
  std::uint64_t max_redirects = 0;
  bool verify_ssl = true;
  // The names of the headers the request's authentication added (an API key, say): like
  // Authorization, they are credentials and do not follow a redirect to another origin.
  std::vector<std::string> auth_header_names;
};

// The kinds this engine produces; the page knows two more ("browser_blocked", "mixed_content") that
// only a browser transport can meet.
enum class HttpErrorKind {
  invalid_url,
  dns,
  connect,
  tls,
  timeout,
  too_many_redirects,
  body_too_large,
  file_not_found,
  cancelled,
  other,
};

std::string_view error_kind_name(HttpErrorKind kind);

// What the user should know about a send besides its outcome (a proxy setting that was passed
// over), at most once each.
using SendNotices = std::vector<std::string>;

struct HttpError {
  HttpErrorKind kind;
  std::string message;
  SendNotices notices = {};
};

struct Timings {
  double total_ms = 0;
  std::optional<double> ttfb_ms;
};

// Everything of a response but its body, which goes into the answer as it arrives (see
// `ResponseAnswer`).
struct HttpResponse {
  std::uint16_t status = 0;
  std::string status_text;
  std::string http_version;
  std::vector<HttpHeader> headers;  // names lower case, values valid UTF-8
  std::uint64_t headers_size = 0;
  Timings timings;
  std::string final_url;
  // The method of the request that drew this response: a redirect may have turned it into GET.
  std::string final_method;
  SendNotices notices;
};

}  // namespace velorn::http
