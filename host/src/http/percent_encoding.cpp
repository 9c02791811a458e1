/*
 * Percent-encodes and decodes text one byte at a time. in_encode_set makes the decision for
 * append_percent_encoded, which percent_encode applies to each byte; percent_decode works without
 * a set.
 */
#include "http/percent_encoding.h"

#include "text/hex.h"

namespace velorn::http {

namespace {

bool contains(std::string_view chars, unsigned char c) { return chars.find(static_cast<char>(c)) != std::string_view::npos; }

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  // Settles controls, DEL and non-ASCII bytes for every set, so the lists below hold printable
  // characters only.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return contains(" \"<>`", c);
    case EncodeSet::query: return contains(" \"#<>", c);
    case EncodeSet::special_query: return contains(" \"#<>'", c);
    case EncodeSet::path: return contains(" \"#<>?`{}", c);
    case EncodeSet::userinfo: return contains(" \"#<>?`{}/:;=@[\\]^|", c);
    // Leaves letters, digits and "*-._" as they are. Only this set holds "%", so under the others
    // an existing "%41" passes through unchanged.
    case EncodeSet::form_urlencoded: return contains(" \"#<>?`{}/:;=@[\\]^|$%&+,!'()~", c);
  }
  return true;
}

void append_percent_encoded(unsigned char c, EncodeSet set, std::string& out) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back('%');
  text::append_hex_byte(c, text::HexCase::upper, out);
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_percent_encoded(static_cast<unsigned char>(c), set, out);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: a final "%4" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = text::hex_digit_value(text[i + 1]), lo = text::hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, "A". The result is not scanned again, so "%2541" becomes
        // "%41".
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace velorn::http
