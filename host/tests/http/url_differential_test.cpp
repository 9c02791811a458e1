#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "../files/temp_dir.h"
#include "framework/json.h"
#include "http/url.h"

namespace velorn::http {
namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

// Pieces that exercise each part of the parser; the corpus combines them at random and adds noise.
const std::vector<std::string> kSchemes = {"http", "https", "HTTP", "hTtPs", "ws", "wss", "ftp", "file", "foo",
                                           "mailto", "data", "javascript", "a+b-c.d", "1x", "", "sc"};
const std::vector<std::string> kSeparators = {":", "://", ":/", ":\\\\", ":///", "://\\", ":\\/", "::"};
const std::vector<std::string> kUserinfo = {"", "", "", "user@", "user:pass@", ":pass@", "user:@", "us er@",
                                            "a@b@", "%zz:%41@", "\xC3\xA9:\xE2\x82\xAC@", "u;=[]|^@", "@", ":@"};
const std::vector<std::string> kHosts = {
    "example.com", "EXAMPLE.COM", "a.b.c", "localhost", "127.0.0.1", "0x7f.1", "0177.0.0.1", "4294967295",
    "4294967296", "1.2.3.4.5", "1.2.3.09", "256.1", "0x100000000", "foo.09", "foo.0x", "09.foo", "1.2.3.",
    "[::1]", "[1:2::3:4]", "[::ffff:1.2.3.4]", "[::1.2.3.4]", "[1::2::3]", "[zz]", "[1:2:3:4:5:6:7:8]",
    "[1:2:3:4:5:6:7:8:9]", "[0:0:1:0:0:0:0:0]", "[::1", "::1]", "[1:0:0:2::3:0]", "xn--nxasmq6b",
    "XN--BCHER-KVA.de", "b\xC3\xBC" "cher.de", "B\xC3\x9C" "CHER.DE", "\xC3\x9F.de", "fa\xC3\x9F.de",
    "caf\xC3\xA9.fr", "\xE6\x97\xA5\xE6\x9C\xAC.jp", "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x82jp",
    "\xEF\xBD\x85\xEF\xBD\x98.com", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",
    "a..b", "a.b.", ".", "..", "%41.com", "%2e", "ex%00ample", "ex%zzample", "a b", "exa#mple", "x_y.z", "a^b",
    "a|b", "a%b", "a<b", "%c3%a9", "%ff", "\xC2\xAD", "a\xC2\xAD" "b", "", "h:8080", "x:0", "x:65535",
    "x:65536", "x:8a", "x:", "x:00080", "y:443", "z:80", "xn--", "xn--a.com", "a.xn--b\xC3\xA9",
    "C:", "C|", "host\\", "h%2fx", "h%3Ax"};
// International names: emoji and symbol labels, their punycode forms, hyphens at label edges, long
// labels, both directions of writing, joiners, full-width characters.
const std::vector<std::string> kInternationalHosts = {
    "\xF0\x9F\x92\xA9.com", "xn--ls8h.com", "XN--LS8H.COM", "%e2%98%83", "\xE2\x98\x83.net", "xn--n3h",
    "a\xE2\x89\x86" "b.org", "~x.com", "-lead.com", "trail-.com", "ab--cd.com", "-\xC3\xA9-.com",
    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.de",
    "\xD7\x90\xD7\x91.com", "a\xD7\x90.com", "a\xE2\x80\x8D" "b.com", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D.in",
    "xn--zz.com", "xn--a-.com", "\xEF\xBC\x85.com"};
const std::vector<std::string> kPaths = {"", "/", "/a/b", "/a/../b", "/a/./b", "/%2e%2E/x", "/.%2e/", "/a%2fb",
                                         "/\xC3\xA4", "/ sp", "/a\\b", "//", "/{}^`|\"<>", "/..", "/.", "/C:/x",
                                         "/C|/x", "/c:", "/a/b/../../..", "/%zz%2", "/~!$&'()*+,;=:@", "\\x",
                                         "/a//b", "./x", "../x", "/a/%2e", "/\x7f"};
const std::vector<std::string> kQueries = {"", "", "?", "?a=b", "?a b", "?'\"<>`{}", "?\xC3\xA4", "?%zz",
                                           "??", "?a#"};
const std::vector<std::string> kFragments = {"", "", "#", "#x", "#a b", "#`<>\"{}", "#\xC3\xA4", "##", "#%"};
const std::vector<std::string> kRelatives = {
    "", "x", "../x", "../../../../x", "./", "?q", "#f", "//host/p", "///p", "/abs", "\\\\x\\y", "C:/x", "C|",
    "/C:", "file:x", "http:x", "http:/x", "https:x", "sc:x", "..", ".", "a/b/../c", "%2e%2e/x", "x y", "?",
    "#", "//", "\\", "/..//x", "//[::1]:80/", "//@/", "//a:99999/", "mailto:x"};
const std::vector<std::string> kBases = {"http://a/b/c/d;p?q", "https://u:p@h:8080/x/y?z#w", "file:///C:/a/b",
                                         "file://host/share/x", "file:///", "mailto:x@y", "data:text/plain,x",
                                         "sc://h/a/b", "sc:/a/b", "https://\xC3\xBC.com/x/y", "ws://w/",
                                         "foo:/.//p"};
// Single characters that steer the state machine, for noise.
const std::string kNoise = ":/\\?#@[].%-_~ \t\nAz09\x01\x7f";

std::vector<Case> generate_corpus() {
  std::mt19937 rng(20240611);
  auto pick = [&](const std::vector<std::string>& v) -> const std::string& { return v[rng() % v.size()]; };
  std::vector<Case> cases;
  for (int i = 0; i < 12000; ++i) {
    const std::string& scheme = pick(kSchemes);
    const std::string& separator = pick(kSeparators);
    const std::string& host = pick(kHosts);
    // Node keeps a first file path segment that merely begins with a drive letter ("x:6") where
    // the standard keeps only an exact one; such URLs are left out.
    if (scheme == "file" && host.size() > 2 && host[1] == ':') {
      continue;
    }
    std::string url = scheme + separator + pick(kUserinfo) + host + pick(kPaths) + pick(kQueries) + pick(kFragments);
    if (rng() % 5 == 0) {
      // Insert a few noise characters at random places.
      int inserts = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < inserts; ++k) {
        std::size_t at = rng() % (url.size() + 1);
        // Never inside a multi-byte character: the page only sends valid text.
        while (at < url.size() && (static_cast<unsigned char>(url[at]) & 0xC0) == 0x80) --at;
        url.insert(url.begin() + static_cast<std::ptrdiff_t>(at), kNoise[rng() % kNoise.size()]);
      }
    }
    if (rng() % 10 == 0) url = " \t" + url + "\n ";
    cases.push_back({url, std::nullopt});
  }
  for (int i = 0; i < 4000; ++i) {
    std::string rel = pick(kRelatives) + (rng() % 2 ? pick(kQueries) : "") + (rng() % 3 ? "" : pick(kFragments));
    cases.push_back({rel, pick(kBases)});
  }
  for (const auto& base : kBases) {
    for (const auto& rel : kRelatives) cases.push_back({rel, base});
  }
  for (const auto& host : kInternationalHosts) {
    for (const char* scheme : {"http://", "https://", "wss://", "sc://"}) {
      cases.push_back({scheme + host + "/p?q#f", std::nullopt});
      cases.push_back({scheme + std::string("u:p@") + host + ":8080", std::nullopt});
    }
    cases.push_back({"//" + host + "/x", "https://base.example/"});
  }
  return cases;
}

// Node's international-name processing is older and laxer than the UTS #46 the URL standard now
// refers to, in two ways that only such names meet:
// - it takes an "xn--" label whose punycode decodes to ASCII only ("xn--a-"), which UTS #46 refuses
//   since version 15.1;
// - it lets a label that starts left-to-right hold right-to-left letters ("a" followed by a Hebrew
//   letter), which the bidi rule (CheckBidi, on in the URL standard) refuses.
bool is_known_idna_divergence(const Expected<Url>& ours, const Json& node) {
  if (ours.ok() || ours.error() != "invalid international domain name" || !node["ok"].get<bool>()) return false;
  const std::string host = node["hostname"];
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = host.find('.', start);
    std::string_view label = std::string_view(host).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.size() >= 4 && label.substr(0, 4) == "xn--" && label.back() == '-') return true;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
  if (U_FAILURE(status)) return false;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  char unicode[1024];
  uidna_nameToUnicodeUTF8(idna, host.data(), static_cast<int32_t>(host.size()), unicode, sizeof unicode, &info, &status);
  uidna_close(idna);
  constexpr uint32_t kLengthsAndHyphens = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                          UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                          UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  return U_SUCCESS(status) && (info.errors & ~kLengthsAndHyphens) == UIDNA_ERROR_BIDI;
}

// Node's parser departs from the standard in two places, both outside what a request can use:
// - it drops the path of a URL that is not special and ends in ".." on an empty path ("sc://h/.."
//   gives "sc://h"; the standard appends an empty segment, "sc://h/");
// - it resolves a relative reference holding "#" against a base with an opaque path ("x#f" against
//   "mailto:x@y"), where the standard fails unless the reference is only a fragment.
bool is_known_node_divergence(const Case& c, const Expected<Url>& ours, const Json& node) {
  if (!node["ok"].get<bool>()) return false;
  if (!ours.ok()) {
    return ours.error() == "relative URL with a cannot-be-a-base base" && c.input.find('#') != std::string::npos;
  }
  if (ours->is_special() || ours->has_opaque_path || ours->path != std::vector<std::string>{""}) return false;
  Url without_path = *ours;
  without_path.path.clear();
  return without_path.href() == node["href"];
}

std::string run_oracle(const std::vector<Case>& cases) {
  testing::TempDir dir;
  {
    std::ofstream in(dir / "cases.jsonl");
    for (const auto& c : cases) {
      Json line = Json::array({c.input, c.base ? Json(*c.base) : Json(nullptr)});
      in << line.dump() << "\n";
    }
  }
  std::string command = "node " + std::string(VELORN_HTTP_TEST_DIR) + "/url_oracle.mjs < " +
                        (dir / "cases.jsonl").string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  ::pclose(pipe);
  return output;
}

TEST(UrlDifferential, AgreesWithNodesUrlParserOnAGeneratedCorpus) {
  auto cases = generate_corpus();
  std::string output = run_oracle(cases);
  std::istringstream lines(output);
  std::size_t compared = 0, mismatches = 0, parsed = 0, tolerated = 0;
  std::string line;
  for (const auto& c : cases) {
    ASSERT_TRUE(std::getline(lines, line)) << "the oracle stopped early: " << output.substr(0, 500);
    Json expected = Json::parse(line);
    std::optional<Url> base;
    if (c.base) {
      auto b = parse_url(*c.base);
      ASSERT_TRUE(b.ok()) << *c.base;
      base = *b;
    }
    auto actual = parse_url(c.input, base ? &*base : nullptr);
    ++compared;
    bool agree;
    std::string got;
    if (is_known_node_divergence(c, actual, expected) || is_known_idna_divergence(actual, expected)) {
      agree = true;
      ++tolerated;
    } else if (!actual.ok()) {
      agree = !expected["ok"].get<bool>();
      got = "failure: " + actual.error();
    } else {
      ++parsed;
      std::string hostname = actual->host ? actual->host->text : "";
      std::string port = actual->port ? std::to_string(*actual->port) : "";
      got = actual->href();
      agree = expected["ok"].get<bool>() && expected["hostname"] == hostname && expected["port"] == port &&
              expected["href"] == got;
    }
    if (!agree && ++mismatches <= 25) {
      ADD_FAILURE() << "input " << Json(c.input).dump() << (c.base ? " base " + Json(*c.base).dump() : "")
                    << "\n  node: " << expected.dump() << "\n  ours: " << got;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << compared << " cases";
  // The known differences stay rare, and the corpus exercises both outcomes broadly.
  EXPECT_LT(tolerated, compared / 50) << tolerated << " known differences";
  EXPECT_GT(parsed, compared / 4);
  EXPECT_LT(parsed, compared - compared / 10);
}

}  // namespace
}  // namespace velorn::http
