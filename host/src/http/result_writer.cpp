/*
 * Writes the answer to a send as JSON text, piece by piece and without building a document first.
 * For a response, the constructor writes the head and leaves the body string open, append_body
 * adds base64 to it as bytes arrive, and finish closes the string and adds what is known only at
 * the end, such as sizes and timings. The calls must come in that order, because all of them
 * append to one buffer. Errors are written in a single step into an ordinary string.
 */
#include "http/result_writer.h"

#include <sys/mman.h>

#include <charconv>
#include <cstdint>
#include <cmath>

#include "text/base64.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace velorn::http {

std::string_view error_kind_name(HttpErrorKind kind) {
  // Without a default case, a compiler that checks enum switches can report a kind that has no
  // name yet.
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
  // Reached only by a value outside the enumerators.
  return "other";
}

namespace {

// Copies stretches without special characters in one go, not byte by byte. For a"b it appends a,
// then the escaped quote, and the final append adds b. Bytes from 0x80 up pass unchanged, so the
// text must already be valid UTF-8.
void append_escaped_valid_utf8(std::string_view text, std::string& out) {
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
        text::append_hex_byte(c, text::HexCase::lower, out);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

// The head and the closing keys are short: they are escaped into a string first.
void append_json_string(std::string_view text, text::TextBuffer& out) {
  std::string escaped;
  // The overload being defined hides the std::string one of the enclosing namespace, so the call
  // names that namespace.
  velorn::http::append_json_string(text, escaped);
  out.append(escaped);
}

// Serves both the buffer and std::string. The key is not escaped, so it must hold no quote,
// backslash or control character.
template <class Text>
void append_key(std::string_view key, Text& out) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void append_header_list(const std::vector<HttpHeader>& headers, text::TextBuffer& out) {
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

// `,"notices":[...]` when there are notices; nothing otherwise.
template <class Text>
void append_notices(const std::vector<std::string>& notices, Text& out) {
  // Leaves the key out altogether, so an answer without notices has no empty list.
  if (notices.empty()) return;
  out.push_back(',');
  append_key("notices", out);
  out.push_back('[');
  for (std::size_t i = 0; i < notices.size(); ++i) {
    if (i > 0) out.push_back(',');
    std::string escaped;
    velorn::http::append_json_string(notices[i], escaped);
    out.append(escaped);
  }
  out.push_back(']');
}

// A finished answer keeps at most this much unused room; more is given back.
constexpr std::size_t kSpareRoom = 1u << 16;

}  // namespace

ResponseAnswer::ResponseAnswer(const HttpResponse& head, std::size_t expected_body_bytes) {
  // The head's texts are short beside the body; 4096 spare bytes cover them and the closing keys.
  std::size_t head_bytes = 4096 + head.final_url.size() + head.final_method.size();
  // The fixed JSON around one header, {"name":"","value":""} and a comma, takes 23 bytes, so 32
  // leaves some room for escapes.
  for (const auto& h : head.headers) head_bytes += h.name.size() + h.value.size() + 32;
  // Base64 turns 3 bytes into 4 characters, so an expected body of 3,000,000 bytes reserves
  // 4,000,000 for it up front.
  text_.reserve(head_bytes + text::base64_encoded_length(expected_body_bytes));
  text_.append("{\"ok\":true,\"response\":{");
  append_key("status", text_);
  text_.append(std::to_string(head.status));
  text_.push_back(',');
  append_key("statusText", text_);
  append_json_string(head.status_text, text_);
  text_.push_back(',');
  append_key("httpVersion", text_);
  append_json_string(head.http_version, text_);
  text_.push_back(',');
  append_key("headers", text_);
  append_header_list(head.headers, text_);
  text_.push_back(',');
  // The base64 alphabet needs no escaping.
  append_key("bodyBase64", text_);
  // Opens the body string, which stays open until finish writes the closing quote.
  text_.push_back('"');
}

void ResponseAnswer::append_body(std::string_view bytes) {
  // Counts the bytes before encoding, so bodySize is the size of the body and not of its base64
  // text.
  body_size_ += bytes.size();
  encoder_.append(bytes, text_);
}

// Callable only on an rvalue, because it gives the buffer away; the object is spent afterwards.
// Status and headers were written from the constructor's head, so changes to them in this response
// have no effect.
text::TextBuffer ResponseAnswer::finish(const HttpResponse& response) && {
  // Has to come before the closing quote, since whatever the encoder still holds belongs inside
  // the string.
  encoder_.finish(text_);
  text_.append("\",");
  append_key("bodySize", text_);
  text_.append(std::to_string(body_size_));
  text_.push_back(',');
  append_key("headersSize", text_);
  text_.append(std::to_string(response.headers_size));
  text_.push_back(',');
  append_key("timings", text_);
  text_.push_back('{');
  append_key("totalMs", text_);
  text_.append(format_milliseconds(response.timings.total_ms));
  // An absent time to first byte leaves the key out; it is not written as null.
  if (response.timings.ttfb_ms) {
    text_.push_back(',');
    append_key("ttfbMs", text_);
    text_.append(format_milliseconds(*response.timings.ttfb_ms));
  }
  text_.append("},");
  append_key("finalUrl", text_);
  append_json_string(response.final_url, text_);
  text_.push_back(',');
  append_key("finalMethod", text_);
  append_json_string(response.final_method, text_);
  append_notices(response.notices, text_);
  text_.append("}}");
  // Room made for a body that turned out shorter than announced, or left over from growing, is given back.
  if (text_.capacity() - text_.size() > kSpareRoom) text_.shrink_to_fit();
  return std::move(text_);
}

std::string write_error_answer(const HttpError& e) {
  std::string out;
  out.append("{\"ok\":false,\"error\":{");
  append_key("kind", out);
  append_json_string(error_kind_name(e.kind), out);
  out.push_back(',');
  append_key("message", out);
  append_json_string(e.message, out);
  append_notices(e.notices, out);
  out.append("}}");
  return out;
}

void append_json_string(std::string_view text, std::string& out) {
  // JSON text must be valid UTF-8, so invalid text goes through a repaired copy. That temporary
  // lives until the call returns, long enough for the view passed on.
  if (text::is_valid_utf8(text)) {
    append_escaped_valid_utf8(text, out);
  } else {
    append_escaped_valid_utf8(text::utf8_lossy(text), out);
  }
}

std::string format_milliseconds(double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // to_chars writes the shortest text that reads back as the same double, with "." in any locale;
  // 64 bytes are ample for that.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, end);
  // Whole numbers keep a fraction: 12 becomes "12.0", while 0.5 and 1e+20 stay as they are.
  if (text.find_first_of(".e") == std::string::npos) text.append(".0");
  return text;
}

}  // namespace velorn::http
