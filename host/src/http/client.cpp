#include "http/client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "http/client_error.h"
#include "http/content_decoding.h"
#include "http/header_rules.h"
#include "http/proxy_env.h"
#include "http/response_head.h"
#include "http/result_writer.h"
#include "http/root_certificates.h"
#include "http/status_text.h"
#include "http/url.h"
#include "http/wire_request.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace velorn::http {

using Clock = std::chrono::steady_clock;

struct Transport::Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool attached = false;  // the easy handle is in the multi handle
};

namespace {

constexpr long kReceiveBufferBytes = 512 * 1024;
// Ten years: a longer time-out is as good as none, and keeps clock arithmetic far from overflow.
constexpr std::uint64_t kLongestTimeoutMs = 10ull * 365 * 24 * 3600 * 1000;
constexpr long kTlsVersions = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);

// The answer of a send whose body, as received or as decoded, went past kMaxBodyBytes.
HttpError response_too_large() { return {HttpErrorKind::body_too_large, "Response exceeds 50 MB limit"}; }

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

bool is_followed_redirect_status(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The body of the final response on its way into the answer: counted as received, decoded, then
// written as base64.
struct BodyPipeline {
  HttpResponse response;
  std::string encoding;  // the Content-Encoding value used, as received
  ResponseAnswer answer;
  BodyDecoder decoder;
  std::uint64_t received = 0;

  BodyPipeline(HttpResponse head, std::string coding_name, std::size_t expected, const CancellationHandle& cancel)
      : response(std::move(head)),
        encoding(std::move(coding_name)),
        answer(response, expected),
        decoder(coding_for(encoding), kMaxBodyBytes, [this](std::string_view bytes) { answer.append_body(bytes); },
                [&cancel] { return cancel.is_cancelled(); }) {}
};

// What the callbacks of one transfer (one hop of the send) share with it.
struct Hop {
  CURL* easy = nullptr;
  const CancellationHandle* cancel = nullptr;
  const Url* url = nullptr;
  const std::string* method = nullptr;
  bool follow_redirects = false;
  BodySource* request_body = nullptr;
  Clock::time_point start;
  std::optional<std::string> proxy;  // the proxy this hop goes through

  ResponseHead head;
  Clock::time_point head_time;
  std::optional<Url> redirect;  // the head was a redirect to follow; its body is not read
  std::unique_ptr<BodyPipeline> body;
  std::string malformed;  // why the head cannot be taken as a response
  bool body_too_large = false;
  std::string read_error;
};

std::optional<Url> redirect_target(const ResponseHead& head, const Url& current) {
  const std::string* location = head.first("location");
  if (!location || !text::is_valid_utf8(*location)) return std::nullopt;
  auto target = parse_url(*location, &current);
  if (!target) return std::nullopt;
  return std::move(*target);
}

// How much body to make room for up front: the announced length of a plain body (within the limit).
// A compressed or unannounced body gets its room as it arrives.
std::size_t expected_body_bytes(std::optional<std::uint64_t> declared, ContentCoding coding) {
  if (coding == ContentCoding::identity && declared) return static_cast<std::size_t>(std::min<std::uint64_t>(*declared, kMaxBodyBytes));
  return 0;
}

// The protocol the connection speaks, not what the status line's text claims: HTTP/2 only where TLS
// negotiated it; on an HTTP/1 connection, 1.0 when the server says so and 1.1 otherwise.
std::string negotiated_http_version(CURL* easy) {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls && tls->backend == CURLSSLBACKEND_OPENSSL &&
      tls->internals) {
    const unsigned char* protocol = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(static_cast<SSL*>(tls->internals), &protocol, &length);
    if (std::string_view(reinterpret_cast<const char*>(protocol), protocol ? length : 0) == "h2") return "HTTP/2.0";
  }
  long version = CURL_HTTP_VERSION_NONE;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  return version == CURL_HTTP_VERSION_1_0 ? "HTTP/1.0" : "HTTP/1.1";
}

void start_body(Hop& hop) {
  HttpResponse head;
  head.status = hop.head.status();
  head.status_text = std::string(reason_phrase(head.status));
  head.http_version = negotiated_http_version(hop.easy);
  head.headers = map_response_headers(hop.head.headers());
  head.headers_size = headers_size(head.headers);
  head.timings.ttfb_ms = milliseconds_between(hop.start, hop.head_time);
  head.final_url = hop.url->href();
  head.final_method = *hop.method;
  std::string encoding = hop.head.content_encoding();
  std::size_t expected = expected_body_bytes(hop.head.content_length().value(), coding_for(encoding));
  hop.body = std::make_unique<BodyPipeline>(std::move(head), std::move(encoding), expected, *hop.cancel);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  std::size_t length = size * count;
  if (!hop->head.add_line(std::string_view(data, length))) return length;
  hop->head_time = Clock::now();
  if (auto declared = hop->head.content_length(); !declared) {
    hop->malformed = declared.error();
    return 0;
  }
  if (hop->follow_redirects && is_followed_redirect_status(hop->head.status())) {
    if ((hop->redirect = redirect_target(hop->head, *hop->url))) return 0;  // stops this transfer
  }
  start_body(*hop);
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  std::size_t length = size * count;
  if (hop->cancel->is_cancelled() || !hop->body) return 0;
  BodyPipeline& body = *hop->body;
  if (body.received + length > kMaxBodyBytes) {
    hop->body_too_large = true;
    return 0;
  }
  body.received += length;
  // A body that fails to decode is still read to its end: a raw body over the limit is reported
  // as too large, whatever its content.
  auto status = body.decoder.feed(std::string_view(data, length));
  if (status == BodyDecoder::Status::too_large) {
    hop->body_too_large = true;
    return 0;
  }
  return status == BodyDecoder::Status::stopped ? 0 : length;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  auto n = hop->request_body->read(buffer, size * count);
  if (!n) {
    hop->read_error = n.error();
    return CURL_READFUNC_ABORT;
  }
  return *n;
}

int on_seek(void* user, curl_off_t offset, int origin) {
  auto* hop = static_cast<Hop*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  return hop->request_body->seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// The header lines in the client's syntax. Headers the client would add by itself (Expect, and a
// form Content-Type on bodies) are switched off: only what the request says goes out.
void fill_header_list(const WireRequest& request, HeaderList& lines) {
  for (const auto& h : request.headers) {
    // "name;" is how the client is told to send a header with an empty value.
    lines.add(text::trim_spaces_and_tabs(h.value).empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  if (!has_header(request.headers, "expect")) lines.add("expect:");
  if (request.body && !has_header(request.headers, "content-type")) lines.add("content-type:");
}

std::string request_url_text(const Url& url) {
  Url sent = url;
  sent.fragment.reset();
  return sent.href();
}

bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR: case CURLE_PEER_FAILED_VERIFICATION: case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: case CURLE_SSL_CACERT_BADFILE: case CURLE_SSL_ISSUER_ERROR: case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: case CURLE_SSL_INVALIDCERTSTATUS: case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND: case CURLE_SSL_ENGINE_SETFAILED: case CURLE_SSL_SHUTDOWN_FAILED:
      return true;
    default:
      return false;
  }
}

// The client's failure as a chain of texts, with what the classification needs to know. `proxy` is
// the proxy the request went through, if any: a failure to reach it or a tunnel it refused names it.
ClientError describe_failure(CURLcode code, const char* detail, const std::string& url, bool head_received,
                             bool connected, std::string read_error, const std::optional<std::string>& proxy) {
  ClientError error;
  error.url = url;
  error.stage = head_received ? ClientError::Stage::body : ClientError::Stage::send;
  error.timed_out = code == CURLE_OPERATION_TIMEDOUT;
  error.while_connecting = !head_received && !connected;
  const std::string proxy_name = proxy ? "the proxy " + shown_proxy(*proxy) : "";
  if (code == CURLE_COULDNT_RESOLVE_PROXY) {
    error.causes.push_back("dns error");
    error.causes.push_back("could not resolve " + proxy_name);
  } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
    error.causes.push_back("dns error");
  } else if (code == CURLE_COULDNT_CONNECT) {
    error.causes.push_back(proxy ? "could not reach " + proxy_name : "connection failed");
    error.while_connecting = true;
  } else if (proxy && code == CURLE_RECV_ERROR && !head_received && std::string_view(detail).starts_with("CONNECT tunnel failed")) {
    error.causes.push_back(proxy_name + " refused to open a tunnel to the server");
    error.while_connecting = true;
  } else if (is_tls_failure(code)) {
    error.causes.push_back("tls handshake failed");
    error.while_connecting = true;
  } else if (code == CURLE_OUT_OF_MEMORY && !head_received) {
    // The client refuses a head line longer than its buffer and says no more than "out of memory".
    error.causes.push_back("a response header is too large: one header line may hold at most " +
                           std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KB");
    return error;
  } else if (code == CURLE_ABORTED_BY_CALLBACK && !read_error.empty()) {
    error.causes.push_back(std::move(read_error));
    return error;
  } else if (code != CURLE_OPERATION_TIMEDOUT) {
    error.causes.push_back(curl_easy_strerror(code));
  }
  error.causes.push_back(detail && *detail ? detail : curl_easy_strerror(code));
  return error;
}

// The request of the next hop: 303 turns anything but GET and HEAD into a GET without body, 301 and
// 302 do so for POST; 307 and 308 send the same request again. Credentials do not travel to
// another origin: the standard ones, and those the request's authentication added.
void follow(WireRequest& request, std::uint16_t status, Url target, const std::vector<std::string>& auth_header_names) {
  bool to_get = (status == 303 && request.method != "GET" && request.method != "HEAD") ||
                ((status == 301 || status == 302) && request.method == "POST");
  if (to_get) {
    request.method = "GET";
    request.body.reset();
    for (auto name : {"content-type", "content-length", "content-encoding", "content-language", "content-location"}) {
      remove_headers(request.headers, name);
    }
  } else if (request.body) {
    request.body->seek(0);
  }
  bool same_origin = target.scheme == request.url.scheme && target.host && request.url.host &&
                     target.host->text == request.url.host->text && target.port_or_default() == request.url.port_or_default();
  if (!same_origin) {
    for (auto name : {"authorization", "cookie", "proxy-authorization"}) remove_headers(request.headers, name);
    for (const auto& name : auth_header_names) remove_headers(request.headers, name);
  }
  target.username.clear();
  target.password.clear();
  // A Location without a fragment keeps the one the request was made with.
  if (!target.fragment) target.fragment = request.url.fragment;
  request.url = std::move(target);
}

class Exchange {
 public:
  Exchange(Transport::Handles& handles, const CancellationHandle& cancel, const HttpRequestSpec& spec)
      : h_(handles), cancel_(cancel), spec_(spec) {}

  SendOutcome run(WireRequest request) {
    SendOutcome outcome = hops(std::move(request));
    if (auto* error = std::get_if<HttpError>(&outcome)) error->notices = notices_;
    return outcome;
  }

 private:
  static HttpError cancelled() { return request_cancelled(); }

  // The hops of the send, from the request to the response of the last one or the failure.
  SendOutcome hops(WireRequest request) {
    auto wake = cancel_.on_cancel([multi = h_.multi] { curl_multi_wakeup(multi); });
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(std::clamp<std::uint64_t>(spec_.timeout_ms, 1, kLongestTimeoutMs));
    std::uint64_t redirects = 0;
    for (;;) {
      const std::string url = request_url_text(request.url);
      if (request.url.scheme != "http" && request.url.scheme != "https") {
        // The request's own URL is the user's to mend; one a redirect brought is the server's doing.
        if (redirects > 0) return HttpError{HttpErrorKind::invalid_url, "error following redirect for url (" + url + "): the server redirected to an unsupported address"};
        return classify_http_error({ClientError::Stage::build, url, {"URL scheme is not allowed"}});
      }
      auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (remaining <= 0) {
        ClientError error{ClientError::Stage::send, url, {"operation timed out"}};
        error.timed_out = true;
        return classify_http_error(error);
      }

      Hop hop;
      hop.easy = h_.easy;
      hop.cancel = &cancel_;
      hop.url = &request.url;
      hop.method = &request.method;
      hop.follow_redirects = spec_.follow_redirects;
      hop.request_body = request.body.get();
      hop.start = start;
      HeaderList lines;
      fill_header_list(request, lines);
      char detail[CURL_ERROR_SIZE] = "";
      configure(request, url, remaining, lines, hop, detail);

      auto code = perform();
      if (!code || cancel_.is_cancelled()) return cancelled();
      if (hop.body_too_large) return response_too_large();
      if (!hop.malformed.empty()) {
        return classify_http_error({ClientError::Stage::send, url, {"invalid HTTP response", hop.malformed}});
      }
      if (hop.redirect) {
        if (redirects >= spec_.max_redirects) {
          return classify_http_error({ClientError::Stage::redirect, request_url_text(*hop.redirect), {"too many redirects"}});
        }
        ++redirects;
        follow(request, hop.head.status(), std::move(*hop.redirect), spec_.auth_header_names);
        continue;
      }
      if (*code != CURLE_OK) {
        return classify_http_error(
            describe_failure(*code, detail, url, hop.head.complete(), connected(request.url), std::move(hop.read_error), hop.proxy));
      }
      if (!hop.body) return classify_http_error({ClientError::Stage::send, url, {"the server sent no response head"}});
      return finish(*hop.body, start);
    }
  }

  // A proxy setting passed over, told once per send, with where the request went instead.
  void note_unusable_proxy(const std::string& setting, const std::optional<std::string>& used) {
    std::string notice = "The proxy setting " + setting + " is not an http:// or https:// URL and was left out: the request went " +
                         (used ? "through the proxy " + shown_proxy(*used) : std::string("direct")) + ".";
    if (std::find(notices_.begin(), notices_.end(), notice) == notices_.end()) notices_.push_back(std::move(notice));
  }

  void configure(const WireRequest& request, const std::string& url, long long timeout_ms, HeaderList& lines, Hop& hop,
                 char* detail) {
    CURL* e = h_.easy;
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_SSLVERSION, kTlsVersions);
    curl_easy_setopt(e, CURLOPT_PROXY_SSLVERSION, kTlsVersions);
    // Only the compiled-in roots: the library's default bundle and directory are switched off. The
    // library copies the roots into every connection, so they are handed over only where TLS is.
    std::string_view roots = root_certificates_pem();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
    if (request.url.scheme == "https") curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    long verify = spec_.verify_ssl ? 1L : 0L;
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, verify);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, verify * 2);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, verify);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, verify * 2);
    // The proxy is chosen here; an empty setting keeps the library from reading the environment.
    ProxyChoice choice = proxy_for(request.url, process_environment());
    hop.proxy = choice.address;
    for (const auto& setting : choice.unusable_settings) note_unusable_proxy(setting, choice.address);
    const auto& proxy = hop.proxy;
    if (proxy && proxy->starts_with("https:")) curl_easy_setopt(e, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    curl_easy_setopt(e, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, lines.list);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);

    if (request.method == "HEAD") {
      // A response to HEAD has no body whatever its headers announce, and a body sent with HEAD
      // means nothing: the library then neither sends nor waits for one.
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(e, CURLOPT_READFUNCTION, on_read);
      curl_easy_setopt(e, CURLOPT_READDATA, &hop);
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, on_seek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, &hop);
      if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }

  // Runs the transfer until it ends; absent when the send was cancelled first.
  std::optional<CURLcode> perform() {
    curl_multi_add_handle(h_.multi, h_.easy);
    h_.attached = true;
    for (;;) {
      if (cancel_.is_cancelled()) return std::nullopt;
      int running = 0;
      if (CURLMcode mc = curl_multi_perform(h_.multi, &running); mc != CURLM_OK) return CURLE_OUT_OF_MEMORY;
      if (running == 0) break;
      if (cancel_.is_cancelled()) return std::nullopt;
      curl_multi_poll(h_.multi, nullptr, 0, 1000, nullptr);
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(h_.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
    curl_multi_remove_handle(h_.multi, h_.easy);
    h_.attached = false;
    return result;
  }

  bool connected(const Url& url) const {
    curl_off_t connect_us = 0;
    curl_easy_getinfo(h_.easy, url.scheme == "https" ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connect_us);
    return connect_us > 0;
  }

  SendOutcome finish(BodyPipeline& body, Clock::time_point start) {
    auto status = body.decoder.finish();
    switch (status) {
      case BodyDecoder::Status::stopped: return cancelled();
      case BodyDecoder::Status::too_large: return response_too_large();
      case BodyDecoder::Status::invalid:
        return HttpError{HttpErrorKind::other, "Could not decode " + body.encoding + " body: " + body.decoder.error()};
      case BodyDecoder::Status::ok: break;
    }
    body.response.timings.total_ms = milliseconds_between(start, Clock::now());
    body.response.notices = notices_;
    return std::move(body.answer).finish(body.response);
  }

  Transport::Handles& h_;
  const CancellationHandle& cancel_;
  const HttpRequestSpec& spec_;
  SendNotices notices_;
};

}  // namespace

HttpError request_cancelled() { return {HttpErrorKind::cancelled, "Request cancelled"}; }

Transport::Transport() : handles_(std::make_unique<Handles>()) {
  ensure_curl_initialised();
  handles_->multi = curl_multi_init();
  handles_->easy = curl_easy_init();
}

Transport::~Transport() {
  if (handles_->attached) curl_multi_remove_handle(handles_->multi, handles_->easy);
  if (handles_->easy) curl_easy_cleanup(handles_->easy);
  if (handles_->multi) curl_multi_cleanup(handles_->multi);
}

SendOutcome execute_request(const HttpRequestSpec& spec, const CancellationHandle& cancel, Transport& transport) {
  if (!is_http_token(spec.method)) return HttpError{HttpErrorKind::other, "Invalid method " + spec.method};
  auto url = parse_url(spec.url);
  if (!url) return HttpError{HttpErrorKind::invalid_url, "Invalid URL: " + url.error()};
  if (!url->host || url->host->text.empty()) return HttpError{HttpErrorKind::invalid_url, "Invalid URL: missing host"};
  if (!transport.handles().multi || !transport.handles().easy) {
    return classify_http_error({ClientError::Stage::build, std::nullopt, {"could not create the HTTP client"}});
  }
  auto request = build_wire_request(spec, std::move(*url));
  if (const auto* error = error_of(request)) return *error;
  auto& wire = std::get<WireRequest>(request);
  // A body-carrying method without a body still announces an empty one, as servers expect.
  if (!wire.body && (wire.method == "POST" || wire.method == "PUT" || wire.method == "PATCH")) {
    wire.body = std::make_unique<BodySource>();
  }
  if (cancel.is_cancelled()) return request_cancelled();
  return Exchange(transport.handles(), cancel, spec).run(std::move(wire));
}

}  // namespace velorn::http
