#pragma once

#include <memory>
#include <string>
#include <vector>

#include "http/body_source.h"
#include "http/http_result.h"
#include "http/url.h"

namespace velorn::http {

// A request as it goes on the wire.
struct WireRequest {
  std::string method;
  Url url;                           // without user name and password
  std::vector<HttpHeader> headers;   // in sending order, names in lower case
  std::unique_ptr<BodySource> body;  // null when there is none
};

// Makes the wire request of `spec` for its parsed `url`: credentials in the URL become a Basic
// Authorization header (one in the headers wins), the headers are checked and added in order,
// Accept "*/*" is added when there is none, and the body is encoded with its headers.
OrError<WireRequest> build_wire_request(const HttpRequestSpec& spec, Url url);

// Removes every header named `name` (compared without regard to case).
void remove_headers(std::vector<HttpHeader>& headers, std::string_view name);
bool has_header(const std::vector<HttpHeader>& headers, std::string_view name);

}  // namespace velorn::http
