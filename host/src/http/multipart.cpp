/*
 * Encodes form parts into a body made of text pieces and opened files. Part headers, text values
 * and delimiters gather in one pending string, which is flushed into the body before each file and
 * once at the end, so the pieces keep the order of the parts. A content type that is refused or a
 * file that does not open ends the build with an error, and the form built so far is dropped.
 */
#include "http/multipart.h"

#include <cstdio>
#include <random>

#include "http/header_rules.h"
#include "http/media_types.h"
#include "text/hex.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace velorn::http {

namespace {

// The bytes a field name cannot carry in a quoted name="…".
bool needs_encoding(unsigned char c) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (c) {
    case ' ': case '"': case '#': case '%': case '/': case '<': case '>': case '?': case '`': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// Uses the quoted form only when no byte needs encoding; otherwise the extended one, where "a b"
// becomes name*=utf-8''a%20b.
void append_name(const std::string& name, std::string& out) {
  bool plain = true;
  for (char c : name) plain = plain && !needs_encoding(static_cast<unsigned char>(c));
  if (plain) {
    out += "name=\"" + name + "\"";
    return;
  }
  out += "name*=utf-8''";
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c)) {
      out.push_back('%');
      text::append_hex_byte(c, text::HexCase::upper, out);
    } else {
      out.push_back(ch);
    }
  }
}

void append_file_name(const std::string& file_name, std::string& out) {
  out += "; filename=\"";
  for (char c : file_name) {
    if (c == '\\' || c == '"' || c == '\r' || c == '\n') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// Makes an absent type and a blank one the same empty string, which callers take as "none given".
std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(text::trim_unicode_whitespace(*text)) : std::string();
}

HttpError bad_part_type() { return {HttpErrorKind::other, "Invalid part Content-Type: builder error"}; }

}  // namespace

std::string make_boundary() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> any;
  std::string boundary;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) boundary.push_back('-');
    // Four groups of 16 digits and three dashes make 67 characters, within the 70 that RFC 2046
    // allows a boundary.
    boundary += text::hex_u64(any(device), text::HexCase::lower);
  }
  return boundary;
}

OrError<MultipartForm> build_multipart_form(const std::vector<MultipartPart>& parts, std::string boundary) {
  MultipartForm form;
  form.boundary = std::move(boundary);
  std::string pending;  // text waiting to become a piece of the body
  for (const auto& part : parts) {
    pending += "--" + form.boundary + "\r\nContent-Disposition: form-data; ";
    if (const auto* text = std::get_if<TextPart>(&part)) {
      append_name(text->name, pending);
      std::string type = trimmed(text->content_type);
      if (!type.empty()) {
        if (!is_media_type(type)) return bad_part_type();
        pending += "\r\nContent-Type: " + type;
      }
      pending += "\r\n\r\n" + text->value + "\r\n";
      continue;
    }
    const auto& file = std::get<FilePart>(part);
    append_name(file.name, pending);
    append_file_name(file.file_name, pending);
    std::string type = trimmed(file.content_type);
    // The announced file name decides the type even when the path has another extension; the path
    // counts only when that name is empty.
    if (type.empty()) type = guess_media_type(file.file_name.empty() ? file.path : file.file_name);
    if (!is_media_type(type)) return bad_part_type();
    pending += "\r\nContent-Type: " + type + "\r\n\r\n";
    auto opened = open_file_body(file.path);
    if (const auto* error = error_of(opened)) return *error;
    form.body.append(std::move(pending));
    // A moved-from string has unspecified contents, so it is emptied before the next text is
    // added.
    pending.clear();
    form.body.append(std::move(std::get<OpenFile>(opened)));
    // This line end closes the file's contents; it has to come before the next delimiter, so it
    // starts the next piece.
    pending += "\r\n";
  }
  pending += "--" + form.boundary + "--\r\n";
  form.body.append(std::move(pending));
  return form;
}

}  // namespace velorn::http
