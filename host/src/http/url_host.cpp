/*
 * Turns the host text of a URL into its normalised form, or into a short failure text. parse_host
 * picks the route: bracketed text goes through parse_ipv6 and serialize_ipv6, an opaque host is
 * checked and percent-encoded, and any other host is percent-decoded, mapped to ASCII, checked for
 * forbidden characters and then tested for being an IPv4 address. That order matters, because
 * decoding and mapping can bring out dots, digits or delimiters that the raw input did not show.
 * The only state kept between calls is the IDNA handle, which is made on first use.
 */
#include "http/url_host.h"

#include <unicode/uidna.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "http/percent_encoding.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace velorn::http {

namespace {

constexpr const char* kInvalidIpv4 = "invalid IPv4 address";
constexpr const char* kInvalidIpv6 = "invalid IPv6 address";
constexpr const char* kInvalidDomainCharacter = "invalid domain character";
constexpr const char* kInvalidIdn = "invalid international domain name";

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Adds '%' to the host set because a domain has already been decoded when it is tested, so a '%'
// still there is literal. Opaque hosts are tested with the smaller set and may keep their percent
// escapes.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The result has at least one part, even for empty input, so callers may use back() at once. Empty
// parts are kept: "1..2." gives "1", "", "2" and "". The parts are views into `s` and must not
// outlive it.
std::vector<std::string_view> split_on_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix). Values
// stop growing past 2^33, which is already out of range for every part.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  // An empty part, as in "1..2", is no number. A bare "0x" is one: it passes this test, loses its
  // prefix below and comes out as 0.
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int digit = text::hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Without the limit a long run of digits could wrap round 64 bits and look small again. A
    // value that is still multiplied is below 2^33, so the result stays below 2^37. Later digits
    // are still checked against the radix.
    if (value < (std::uint64_t{1} << 33)) value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  // One trailing dot is ignored, so "1.2.3.4." counts as ending in a number, while an empty input
  // does not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool has_punycode_label(std::string_view domain) {
  for (auto label : split_on_dots(domain)) {
    // Setting bit 0x20 folds ASCII case, so "XN--" is found as well as "xn--".
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
        label[3] == '-') {
      return true;
    }
  }
  return false;
}

// UTS #46 processing as the URL standard asks for it: non-transitional, bidi and joiner rules
// checked, hyphen positions and DNS lengths not. Plain ASCII names (the usual case) only need
// lower-casing.
Expected<std::string> domain_to_ascii(const std::string& domain) {
  // An ASCII name with an "xn--" label still goes through ICU, because its Punycode has to be
  // decoded and validated.
  if (is_ascii(domain) && !has_punycode_label(domain)) {
    std::string lower = domain;
    for (auto& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower;
  }
  // Immutable once made, and safe to share between threads.
  static UIDNA* const uts46 = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    // A failed open is kept as null for the life of the process, so later names that need ICU fail
    // as well.
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  if (!uts46) return Failure{kInvalidIdn};
  // CheckHyphens and VerifyDnsLength are off: these findings do not make a name invalid.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return Failure{kInvalidIdn};
  std::string ascii(domain.size() * 4 + 64, '\0');
  // The first attempt uses an estimated buffer. On overflow ICU reports the length it needs, the
  // buffer takes that size and the second attempt uses it; a second overflow ends in the failure
  // below the loop.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(uts46, domain.data(), static_cast<int32_t>(domain.size()), ascii.data(),
                                            static_cast<int32_t>(ascii.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      ascii.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // ICU reports faults in the name through info.errors and leaves `status` successful, so both
    // have to be looked at.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return Failure{kInvalidIdn};
    ascii.resize(static_cast<std::size_t>(length));
    return ascii;
  }
  return Failure{kInvalidIdn};
}

}  // namespace

// Fewer than four parts are allowed, and the last one then fills all the bytes that are left.
// "1.2.3" becomes 1.2.0.3.
Expected<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  // Drops one trailing dot. An empty input keeps its single empty part and fails in
  // parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Failure{kInvalidIpv4};
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return Failure{kInvalidIpv4};
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Failure{kInvalidIpv4};
  }
  // The last part's limit depends on how many parts there are: 256 with four, 65536 with three and
  // 2^32 with one.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return Failure{kInvalidIpv4};
  std::uint64_t address = numbers.back();
  // Places the leading parts from the top byte down. For "1.2.3" that is 3 + (1 << 24) + (2 <<
  // 16).
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// Pieces are written from the left as they are read. `piece_index` is the next piece to write and
// `compress` is the index just after the zero piece that "::" stands for, or -1 when none was
// seen. The pieces behind the gap move to the end once the whole input has been read.
Expected<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Gives -1 past the end, so the parser can look ahead without bounds checks and can tell the end
  // from a zero byte.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return Failure{kInvalidIpv6};
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return Failure{kInvalidIpv6};
    if (at(p) == ':') {
      // A second "::" is refused, since it would be unclear how many zero pieces each one stands
      // for.
      if (compress != -1) return Failure{kInvalidIpv6};
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Stops after four digits. A fifth is then neither ':' nor the end, and fails below.
    while (length < 4 && at(p) != -1 && text::hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(text::hex_digit_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return Failure{kInvalidIpv6};
      // The digits just read as hexadecimal were the first decimal number, so go back and read
      // them again as decimal.
      p -= static_cast<std::size_t>(length);
      // The IPv4 form fills two pieces, so it can start at piece 6 at the latest.
      if (piece_index > 6) return Failure{kInvalidIpv6};
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return Failure{kInvalidIpv6};
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return Failure{kInvalidIpv6};
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A digit after a leading zero is refused, so "01" fails here although parse_ipv4
            // would read it as octal.
            return Failure{kInvalidIpv6};
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return Failure{kInvalidIpv6};
          ++p;
        }
        // Two decimal numbers share one piece: 192 and then 0 give 192 * 0x100 + 0 = 0xC000. The
        // index moves on after the second and the fourth number.
        address[static_cast<std::size_t>(piece_index)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return Failure{kInvalidIpv6};
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", is an error. In "1::" the second colon is still to
      // come and is handled at the top of the loop.
      if (at(p) == -1) return Failure{kInvalidIpv6};
    } else if (at(p) != -1) {
      return Failure{kInvalidIpv6};
    }
    address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces after the gap to the end, last one first. For "1::2" the 2 was written at
    // index 2 with `compress` at 2, so one swap exchanges it with index 7 and leaves zeros
    // between.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return Failure{kInvalidIpv6};
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out.append(std::to_string((address >> (8 * i)) & 0xFF));
    if (i > 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out;
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    std::uint16_t piece = address[static_cast<std::size_t>(i)];
    if (ignore_zero && piece == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // A piece before the run has already written its own colon, so one more completes the "::".
      // At the start of the address both are needed.
      out.append(i == 0 ? "::" : ":");
      ignore_zero = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (piece >> shift) & 0xF;
      // Leading zeros are dropped but the last digit is written even when it is zero: 0x00a0 gives
      // "a0" and 0 gives "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(text::hex_digit(static_cast<unsigned>(digit), text::HexCase::lower));
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

Expected<Host> parse_host(std::string_view input, bool is_opaque) {
  // Brackets are looked at before `is_opaque`, so an IPv6 address is read in the same way for both
  // sorts of scheme.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return Failure{kInvalidIpv6};
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return Failure{address.error()};
    return Host{Host::Kind::ipv6, "[" + serialize_ipv6(*address) + "]"};
  }
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return Failure{kInvalidDomainCharacter};
    }
    // An empty opaque host gets this far and is accepted, whereas an empty domain fails below.
    return Host{Host::Kind::opaque, percent_encode(input, EncodeSet::c0_control)};
  }
  std::string domain = text::utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return Failure{ascii.error()};
  if (ascii->empty()) return Failure{"empty host"};
  // This has to follow the decoding: "a%2Fb" has become "a/b" by now and is refused for its slash.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return Failure{kInvalidDomainCharacter};
  }
  // Once the last label is numeric there is no way back to a domain: "a.1" fails, and "0x7f.1"
  // becomes 127.0.0.1.
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return Failure{address.error()};
    return Host{Host::Kind::ipv4, serialize_ipv4(*address)};
  }
  return Host{Host::Kind::domain, std::move(*ascii)};
}

}  // namespace velorn::http
