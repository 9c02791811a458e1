/*
 * Fetches short texts into memory and packages into an open descriptor through libcurl. Both
 * public fetches give perform_following one callable that resets their sink and one that attaches
 * it to a new handle, and it runs one handle per hop after checking that hop's address. Body bytes
 * arrive in write_text or write_file, which stop a transfer by accepting fewer bytes than offered
 * and note the cause in the sink. Those notes are read before the CURLcode, which would only say
 * that writing failed.
 */
#include "framework/plugins/updater_transfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "framework/loopback_address.h"

namespace velorn::framework {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than one byte a second for this long counts as stalled.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

Easy make_handle(const std::string& url) {
  // libcurl's global setup must be finished before a handle is made; call_once makes concurrent
  // first transfers wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Easy handle(curl_easy_init());
  if (!handle) return handle;
  CURL* e = handle.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by hand, so that each new address passes update_address_allowed.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // No overall time limit is set, so a large download may take as long as it needs while data
  // keeps moving.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Velorn updater");
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(e, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) curl_easy_setopt(e, CURLOPT_CAPATH, dir);
  return handle;
}

long response_status(CURL* e) {
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

struct TextSink {
  std::string body;
  std::size_t limit;
  bool too_large = false;
};

size_t write_text(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  const size_t bytes = size * count;
  // Checked before appending, so the body never grows past the limit; a body of exactly `limit`
  // bytes still passes.
  if (sink->body.size() + bytes > sink->limit) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, bytes);
  return bytes;
}

bool is_redirect(long status) { return status >= 300 && status <= 399; }

Failure refused_address(const std::string& url) {
  return Failure{"refused " + url + ": updates travel over https, or plain http to this computer only"};
}

// Runs the transfer of `url` with `prepare` setting the body's sink on each hop, following up to
// kMaxRedirects redirects to allowed addresses. `reset` starts the sink afresh before a hop.
template <typename Prepare, typename Reset>
Expected<Easy> perform_following(const std::string& url, Prepare prepare, Reset reset, CURLcode& code) {
  // The last hop's handle is returned even when `code` holds a transfer error, so callers must
  // look at `code` as well as at the Failure.
  std::string current = url;
  for (long hop = 0;; ++hop) {
    if (!update_address_allowed(current)) return refused_address(current);
    Easy handle = make_handle(current);
    if (!handle) return Failure{"Couldn't start the transfer"};
    // The reset has to come before prepare: download_to_file stores the handle in its sink there,
    // and a later reset would wipe it.
    reset();
    prepare(handle.get());
    code = curl_easy_perform(handle.get());
    if (code != CURLE_OK || !is_redirect(response_status(handle.get()))) return handle;
    char* location = nullptr;
    // libcurl resolves a relative Location against the current address. The string belongs to the
    // handle, so it is copied into `current` before this hop's handle is destroyed.
    curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location);
    // A 3xx answer without a Location, such as 304, is handed back as the final answer.
    if (location == nullptr) return handle;
    // Hop 0 is the original address, so this trips on the sixth redirect answer, after five were
    // followed.
    if (hop == kMaxRedirects) return Failure{"Too many redirects"};
    current = location;
  }
}

struct FileSink {
  CURL* handle;
  int fd;
  const DownloadCallbacks* callbacks;
  bool started = false;
  bool refused_status = false;
  int write_errno = 0;
  std::uint64_t written = 0;
};

size_t write_file(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t bytes = size * count;
  // The headers are complete once body data arrives, so the first piece can decide on the status
  // before anything is written: an error page never reaches the file.
  if (!sink->started) {
    const long status = response_status(sink->handle);
    // The body of a redirect is not the package.
    if (is_redirect(status)) return bytes;
    if (status < 200 || status > 299) {
      sink->refused_status = true;
      return 0;
    }
    sink->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->callbacks->started)
      sink->callbacks->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  size_t done = 0;
  while (done < bytes) {
    // write may take only part of the piece, so the loop goes on from where it stopped.
    ssize_t n = ::write(sink->fd, data + done, bytes - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink->write_errno = errno;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  sink->written += bytes;
  if (sink->callbacks->progress) sink->callbacks->progress(bytes);
  return bytes;
}

}  // namespace

bool update_address_allowed(const std::string& url) {
  UrlSchemeAndHost parts;
  if (!read_scheme_and_host(url, parts)) return false;
  return parts.scheme == "https" || (parts.scheme == "http" && names_loopback_address(url));
}

Expected<FetchedText> fetch_text(const std::string& url, std::size_t limit) {
  TextSink sink{{}, limit};
  CURLcode code = CURLE_OK;
  auto handle = perform_following(
      url,
      [&](CURL* e) {
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_text);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
      },
      [&] { sink = TextSink{{}, limit}; }, code);
  if (!handle) return Failure{handle.error()};
  if (sink.too_large) return Failure{"The answer is larger than " + std::to_string(limit) + " bytes"};
  if (code != CURLE_OK) return Failure{curl_easy_strerror(code)};
  // An HTTP error status is still a success here, unlike in download_to_file; the caller must
  // check `status`.
  return FetchedText{response_status(handle->get()), std::move(sink.body)};
}

Expected<std::uint64_t> download_to_file(const std::string& url, int fd, const DownloadCallbacks& callbacks) {
  FileSink sink{nullptr, fd, &callbacks};
  CURLcode code = CURLE_OK;
  auto handle = perform_following(
      url,
      [&](CURL* e) {
        sink.handle = e;
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_file);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
      },
      [&] { sink = FileSink{nullptr, fd, &callbacks}; }, code);
  if (!handle) return Failure{handle.error()};
  if (sink.refused_status) return Failure{"the server answered HTTP " + std::to_string(response_status(handle->get()))};
  if (sink.write_errno != 0) return Failure{std::string("couldn't write the download: ") + std::strerror(sink.write_errno)};
  // A body that ends before its Content-Length is reported by libcurl as an error and caught here.
  if (code != CURLE_OK) return Failure{curl_easy_strerror(code)};
  const long status = response_status(handle->get());
  // write_file sees a status only when body data arrives, so an error answer with an empty body
  // gets this far.
  if (status < 200 || status > 299) return Failure{"the server answered HTTP " + std::to_string(status)};
  // An empty 2xx body may end without write_file having started the sink; the callback then still
  // gets its one call, with length 0.
  if (!sink.started && callbacks.started) callbacks.started(0);
  return sink.written;
}

}  // namespace velorn::framework
