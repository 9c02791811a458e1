/*
 * Parses URL text into its parts with a state machine in the manner of the WHATWG URL Standard,
 * and writes the parts back as text. parse_url cleans the input and runs a Parser over it byte by
 * byte, plus a final step for the end of input. A step may move the position back so that the next
 * state reads the same byte again, or forward to swallow one. Pieces gather in a shared buffer
 * that a state empties before handing over, with one exception for drive letters. The scheme must
 * be set before later states run, since it decides how backslashes, empty hosts and ports are
 * treated.
 */
#include "http/url.h"

#include "http/percent_encoding.h"
#include "text/ascii_case.h"

namespace velorn::http {

namespace {

// Input bytes are widened through unsigned char to 0..255, so -1 cannot be mistaken for one of
// them.
constexpr int kEof = -1;

// What the byte at the current position is taken to be. Parser::step has one case for each value.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// ASCII only and independent of the locale. It takes an int so that kEof can be passed and simply
// answers false.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
using text::ascii_iequals;

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }
// True for "C:" alone or followed by a delimiter, as in "C|/x"; "C:x" is an ordinary segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The dot tests accept the encoded dot in either letter case, so "%2E" cannot carry a dot segment
// past path normalisation.
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// Removes the last segment for "..", but never the drive of a file URL: with the path ["C:"], ".."
// leaves "C:" in place. An empty path stays empty.
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Leading and trailing C0 controls and spaces go, and tabs and line breaks anywhere, as a pasted
// URL often carries them.
std::string preprocess(std::string_view raw) {
  // The casts in the trimming loops matter where char is signed: a UTF-8 byte of 0x80 or more
  // would otherwise be negative, compare as below 0x20 and be cut off.
  std::size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string input;
  input.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char c = raw[i];
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }
  return input;
}

// Holds the state for a single parse and is used once, as run moves the result out. `base` may be
// null and is not copied, so it must outlive the run.
class Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Expected<Url> run() {
    const auto n = static_cast<std::ptrdiff_t>(input_.size());
    // The increment follows the step, so a state that wants its byte read again does --pointer_,
    // and one that restarts from the first byte sets -1.
    for (;; ++pointer_) {
      int c = pointer_ < n && pointer_ >= 0 ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]) : kEof;
      if (auto failure = step(c)) return Failure{failure};
      if (pointer_ >= n) break;
    }
    return std::move(url_);
  }

 private:
  // The text after the current position.
  std::string_view remaining() const {
    // At the end of input this index is one past the size, where substr would throw, hence the
    // check.
    auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  // The text from the current position on.
  std::string_view from_pointer() const {
    auto at = static_cast<std::size_t>(pointer_);
    return at <= input_.size() ? std::string_view(input_).substr(at) : std::string_view();
  }
  // Reads the scheme stored so far, so it is false until a state has set url_.scheme.
  bool special() const { return is_special_scheme(url_.scheme); }
  bool special_backslash(int c) const { return c == '\\' && special(); }

  // A "?" starts the query and a "#" the fragment, from several states alike.
  bool enter_query_or_fragment(int c) {
    if (c == '?') {
      url_.query = "";
      state_ = State::query;
      return true;
    }
    if (c == '#') {
      url_.fragment = "";
      state_ = State::fragment;
      return true;
    }
    return false;
  }

  // Runs one step of the state machine; answers the failure text, or null to go on.
  const char* step(int c) {
    switch (state_) {
      case State::scheme_start:
        // A URL without a leading letter cannot have a scheme; the same byte is then read again as
        // part of a relative reference.
        if (is_alpha(c)) {
          buffer_.push_back(text::ascii_lower(static_cast<char>(c)));
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          --pointer_;
        }
        return nullptr;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(text::ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          // A moved-from string has unspecified content, so the clear is what guarantees an empty
          // buffer for the next state.
          buffer_.clear();
          if (url_.scheme == "file") {
            // The file scheme is tested first because it is special too and would otherwise be
            // caught by the branches below.
            state_ = State::file;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state_ = State::special_relative_or_authority;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (remaining().starts_with("/")) {
            state_ = State::path_or_authority;
            ++pointer_;
          } else {
            url_.has_opaque_path = true;
            // Creates the single element that the opaque_path state appends to through path[0].
            url_.path.assign(1, "");
            state_ = State::opaque_path;
          }
        } else {
          // What looked like a scheme was not one, as in "abc/d", so everything read so far is
          // dropped and parsing starts over at the first byte.
          buffer_.clear();
          state_ = State::no_scheme;
          pointer_ = -1;
        }
        return nullptr;

      case State::no_scheme:
        if (!base_) return "relative URL without a base";
        // A base such as "mailto:x" has no segments to resolve against, so only a fragment can be
        // applied to it.
        if (base_->has_opaque_path && c != '#') return "relative URL with a cannot-be-a-base base";
        if (base_->has_opaque_path) {
          url_.scheme = base_->scheme;
          url_.has_opaque_path = true;
          url_.path = base_->path;
          url_.query = base_->query;
          url_.fragment = "";
          state_ = State::fragment;
        } else {
          state_ = base_->scheme != "file" ? State::relative : State::file;
          --pointer_;
        }
        return nullptr;

      case State::special_relative_or_authority:
        if (c == '/' && remaining().starts_with("/")) {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::relative;
          --pointer_;
        }
        return nullptr;

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return nullptr;

      case State::relative:
        // Reached only with a base. The scheme is copied first because special_backslash on the
        // next line depends on it.
        url_.scheme = base_->scheme;
        if (c == '/' || special_backslash(c)) {
          state_ = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          // An empty reference or one starting with "#" keeps the base's path and query, and "?"
          // replaces the query. Anything else replaces the last segment: "c" against "/a/b" gives
          // "/a/c".
          if (!enter_query_or_fragment(c) && c != kEof) {
            url_.query.reset();
            shorten_path(url_);
            state_ = State::path;
            --pointer_;
          }
        }
        return nullptr;

      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = State::authority;
        } else {
          copy_authority_from_base();
          state_ = State::path;
          --pointer_;
        }
        return nullptr;

      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with("/")) {
          ++pointer_;
        } else {
          --pointer_;
        }
        return nullptr;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        return nullptr;

      case State::authority:
        if (c == '@') {
          // An earlier "@" turned out to belong to the credentials, so it is put back in encoded
          // form. For "a@b@h" the username is first "a", then gains "%40b" and ends as "a%40b".
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            // Only the first colon separates username from password; later ones are encoded into
            // the password.
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_percent_encoded(static_cast<unsigned char>(b), EncodeSet::userinfo,
                                   password_token_seen_ ? url_.password : url_.username);
          }
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
          if (at_sign_seen_ && buffer_.empty()) return "empty host";
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::host;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return nullptr;

      case State::host:
        // Inside brackets a colon belongs to an IPv6 address, so in "[::1]:80" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return "empty host";
          if (auto failure = take_host()) return failure;
          state_ = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
          // Steps back so that path_start sees the delimiter itself and can tell "/" from "?" and
          // "#".
          --pointer_;
          if (special() && buffer_.empty()) return "empty host";
          if (auto failure = take_host()) return failure;
          state_ = State::path_start;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(static_cast<char>(c));
        }
        return nullptr;

      case State::port:
        if (is_digit(c)) {
          buffer_.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked at each digit, so the 32-bit value cannot overflow however long the text
              // is: "65536" reaches 6553 * 10 + 6 and fails.
              if (port > 65535) return "invalid port number";
            }
            auto default_value = default_port(url_.scheme);
            if (default_value && *default_value == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
          }
          state_ = State::path_start;
          --pointer_;
        } else {
          return "invalid port number";
        }
        return nullptr;

      case State::file:
        url_.scheme = "file";
        url_.host = Host{Host::Kind::empty, ""};
        if (c == '/' || c == '\\') {
          state_ = State::file_slash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (!enter_query_or_fragment(c) && c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url_);
            } else {
              url_.path.clear();
            }
            state_ = State::path;
            --pointer_;
          }
        } else {
          state_ = State::path;
          --pointer_;
        }
        return nullptr;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state_ = State::path;
          --pointer_;
        }
        return nullptr;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // The buffer is kept and becomes the first path segment.
            state_ = State::path;
          } else if (buffer_.empty()) {
            url_.host = Host{Host::Kind::empty, ""};
            state_ = State::path_start;
          } else {
            auto host = parse_host(buffer_, !special());
            if (!host) return fail_with(host.error());
            if (host->text == "localhost") host = Host{Host::Kind::empty, ""};
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::path_start;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return nullptr;

      case State::path_start:
        if (special()) {
          state_ = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!enter_query_or_fragment(c) && c != kEof) {
          state_ = State::path;
          if (c != '/') --pointer_;
        }
        return nullptr;

      case State::path:
        if (c == kEof || c == '/' || special_backslash(c) || c == '?' || c == '#') {
          // The slash decides whether a trailing empty segment is due: "/a/.." ends as [""],
          // written "/", and "/a/." as "a" and "", written "/a/". Followed by a slash, a dot
          // segment adds nothing, so "/a/./b" is "/a/b".
          bool slash = c == '/' || special_backslash(c);
          if (is_double_dot_segment(buffer_)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(buffer_) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot_segment(buffer_)) {
            // Writes the old form "C|" as "C:", which the later drive checks rely on.
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path.push_back(std::move(buffer_));
          }
          buffer_.clear();
          enter_query_or_fragment(c);
        } else {
          append_percent_encoded(static_cast<unsigned char>(c), EncodeSet::path, buffer_);
        }
        return nullptr;

      case State::opaque_path:
        if (!enter_query_or_fragment(c) && c != kEof) {
          append_percent_encoded(static_cast<unsigned char>(c), EncodeSet::c0_control, url_.path[0]);
        }
        return nullptr;

      case State::query:
        if (c == '#' || c == kEof) {
          // Special schemes use a different encode set for the query. The optional was filled by
          // enter_query_or_fragment, so dereferencing it is valid here.
          EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
          for (char b : buffer_) append_percent_encoded(static_cast<unsigned char>(b), set, *url_.query);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = "";
            state_ = State::fragment;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return nullptr;

      case State::fragment:
        if (c != kEof) append_percent_encoded(static_cast<unsigned char>(c), EncodeSet::fragment, *url_.fragment);
        return nullptr;
    }
    return nullptr;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // Parses the buffered host and empties the buffer for the port or path that follows. On failure
  // the buffer is left as it is, since the run ends there.
  const char* take_host() {
    auto host = parse_host(buffer_, !special());
    if (!host) return fail_with(host.error());
    url_.host = std::move(*host);
    buffer_.clear();
    return nullptr;
  }

  // Keeps a failure text alive past the step that produced it.
  const char* fail_with(std::string message) {
    failure_ = std::move(message);
    return failure_.c_str();
  }

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  // Text of the piece being read: raw for credentials, host, port and query, already
  // percent-encoded for a path segment.
  std::string buffer_;
  std::string failure_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  // Signed, because states set it to -1 to start again at byte 0.
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace

// The comparison is exact, so the scheme must be in lower case; the parser lowers it while
// reading.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// The parser drops a port that equals the default, so code that needs a number to connect to must
// ask here and not read `port`. The answer is empty for schemes without a default, such as file.
std::optional<std::uint16_t> Url::port_or_default() const { return port ? port : default_port(scheme); }

// An empty path gives "" while a single empty segment gives "/". An opaque path is returned as
// stored, with no slash added.
std::string Url::path_text() const {
  if (has_opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const auto& segment : path) {
    out.push_back('/');
    out.append(segment);
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme;
  out.push_back(':');
  if (host) {
    out.append("//");
    if (!username.empty() || !password.empty()) {
      out.append(username);
      if (!password.empty()) {
        out.push_back(':');
        out.append(password);
      }
      out.push_back('@');
    }
    out.append(host->text);
    if (port) {
      out.push_back(':');
      out.append(std::to_string(*port));
    }
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out.append("/.");
  }
  out.append(path_text());
  // Present but empty differs from absent: "/a?" keeps its question mark.
  if (query) {
    out.push_back('?');
    out.append(*query);
  }
  if (fragment) {
    out.push_back('#');
    out.append(*fragment);
  }
  return out;
}

// With a null base the input must carry its own scheme; "x/y" then fails with "relative URL
// without a base".
Expected<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace velorn::http
