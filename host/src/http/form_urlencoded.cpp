/*
 * Writes form fields as one URL-encoded string, in the order given and with duplicates kept.
 * Fields a = "x y" and b = "" give "a=x+y&b=".
 */
#include "http/form_urlencoded.h"

#include "http/percent_encoding.h"

namespace velorn::http {

namespace {
void append_component(const std::string& text, std::string& out) {
  for (char c : text) {
    // Handled before the percent encoder so that a space becomes "+".
    if (c == ' ') {
      out.push_back('+');
    } else {
      append_percent_encoded(static_cast<unsigned char>(c), EncodeSet::form_urlencoded, out);
    }
  }
}
}  // namespace

std::string encode_form_urlencoded(const std::vector<FormField>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back('&');
    append_component(fields[i].name, out);
    out.push_back('=');
    append_component(fields[i].value, out);
  }
  return out;
}

}  // namespace velorn::http
