#include "framework/plugins/updater_transfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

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
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Easy handle(curl_easy_init());
  if (!handle) return handle;
  CURL* e = handle.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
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
  if (sink->body.size() + bytes > sink->limit) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, bytes);
  return bytes;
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
  if (!sink->started) {
    const long status = response_status(sink->handle);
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

Expected<FetchedText> fetch_text(const std::string& url, std::size_t limit) {
  Easy handle = make_handle(url);
  if (!handle) return Failure{"Couldn't start the transfer"};
  TextSink sink{{}, limit};
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_text);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(handle.get());
  if (sink.too_large) return Failure{"The answer is larger than " + std::to_string(limit) + " bytes"};
  if (code != CURLE_OK) return Failure{curl_easy_strerror(code)};
  return FetchedText{response_status(handle.get()), std::move(sink.body)};
}

Expected<std::uint64_t> download_to_file(const std::string& url, int fd, const DownloadCallbacks& callbacks) {
  Easy handle = make_handle(url);
  if (!handle) return Failure{"Couldn't start the download"};
  FileSink sink{handle.get(), fd, &callbacks};
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_file);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(handle.get());
  if (sink.refused_status) return Failure{"the server answered HTTP " + std::to_string(response_status(handle.get()))};
  if (sink.write_errno != 0) return Failure{std::string("couldn't write the download: ") + std::strerror(sink.write_errno)};
  if (code != CURLE_OK) return Failure{curl_easy_strerror(code)};
  const long status = response_status(handle.get());
  if (status < 200 || status > 299) return Failure{"the server answered HTTP " + std::to_string(status)};
  if (!sink.started && callbacks.started) callbacks.started(0);
  return sink.written;
}

}  // namespace velorn::framework
