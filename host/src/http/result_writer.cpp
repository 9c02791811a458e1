#include "http/result_writer.h"

#include <charconv>
#include <cmath>

#include "files/base64.h"
#include "files/utf8.h"

namespace velorn::http {

std::string_view error_kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::invalid_url: return "invalid_url";
    case HttpErrorKind::dns: return "dns";
    case HttpErrorKind::connect: return "connect";
    case HttpErrorKind::tls: return "tls";
    case HttpErrorKind::timeout: return "timeout";
    case HttpErrorKind::too_many_redirects: return "too_many_redirects";
    case HttpErrorKind::body_too_large: return "body_too_large";
    case HttpErrorKind::file_not_found: return "file_not_found";
    case HttpErrorKind::cancelled: return "cancelled";
    case HttpErrorKind::other: return "other";
  }
  return "other";
}

namespace {

void append_escaped_valid_utf8(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the stretch that needs no escaping
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void append_key(std::string_view key, std::string& out) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void append_header_list(const std::vector<HttpHeader>& headers, std::string& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    append_key("name", out);
    append_json_string(headers[i].name, out);
    out.push_back(',');
    append_key("value", out);
    append_json_string(headers[i].value, out);
    out.push_back('}');
  }
  out.push_back(']');
}

void write_response(const HttpResponse& r, std::string& out) {
  out.reserve(files::base64_encoded_length(r.body.size()) + 4096);
  out.append("{\"ok\":true,\"response\":{");
  append_key("status", out);
  out.append(std::to_string(r.status));
  out.push_back(',');
  append_key("statusText", out);
  append_json_string(r.status_text, out);
  out.push_back(',');
  append_key("httpVersion", out);
  append_json_string(r.http_version, out);
  out.push_back(',');
  append_key("headers", out);
  append_header_list(r.headers, out);
  out.push_back(',');
  // The base64 alphabet needs no escaping.
  append_key("bodyBase64", out);
  out.push_back('"');
  files::base64_encode_append(r.body, out);
  out.push_back('"');
  out.push_back(',');
  append_key("bodySize", out);
  out.append(std::to_string(r.body.size()));
  out.push_back(',');
  append_key("headersSize", out);
  out.append(std::to_string(r.headers_size));
  out.push_back(',');
  append_key("timings", out);
  out.push_back('{');
  append_key("totalMs", out);
  out.append(format_milliseconds(r.timings.total_ms));
  if (r.timings.ttfb_ms) {
    out.push_back(',');
    append_key("ttfbMs", out);
    out.append(format_milliseconds(*r.timings.ttfb_ms));
  }
  out.append("},");
  append_key("finalUrl", out);
  append_json_string(r.final_url, out);
  out.append("}}");
}

void write_error(const HttpError& e, std::string& out) {
  out.append("{\"ok\":false,\"error\":{");
  append_key("kind", out);
  append_json_string(error_kind_name(e.kind), out);
  out.push_back(',');
  append_key("message", out);
  append_json_string(e.message, out);
  out.append("}}");
}

}  // namespace

void append_json_string(std::string_view text, std::string& out) {
  if (files::is_valid_utf8(text)) {
    append_escaped_valid_utf8(text, out);
  } else {
    append_escaped_valid_utf8(files::utf8_lossy(text), out);
  }
}

std::string format_milliseconds(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, end);
  if (text.find_first_of(".e") == std::string::npos) text.append(".0");
  return text;
}

std::string write_send_result(const HttpSendResult& result) {
  std::string out;
  if (const auto* response = std::get_if<HttpResponse>(&result)) {
    write_response(*response, out);
  } else {
    write_error(std::get<HttpError>(result), out);
  }
  return out;
}

}  // namespace velorn::http
