/*
 * Accepts loopback connections on one thread and serves each on a detached thread of its own,
 * which reads requests, records them and lets the handler write raw bytes back. A shared State
 * ties these threads to the public object; its mutex guards the record, the open sockets, the
 * active count and the stopping flag. The constructor starts the acceptor last, because the
 * threads read the handler, TLS context, listener and pipe without the lock.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace velorn::testing {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 0x7F
    // can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

std::size_t ReceivedRequest::header_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [n, v] : headers) count += iequals(n, name) ? 1 : 0;
  return count;
}

// The server object, the acceptor and each connection thread share ownership, so a detached thread
// can still release the mutex after the destructor has seen the active count reach zero.
struct TestServer::State {
  Handler handler;
  SSL_CTX* tls = nullptr;
  int listener = -1;
  // A pipe whose read end is polled next to the listener, so that one written byte gets the
  // acceptor out of a poll without a timeout.
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable idle;
  std::vector<ReceivedRequest> received;
  std::set<int> open_fds;
  int active = 0;
  bool stopping = false;
};

namespace {

// A byte stream over a socket, with or without TLS.
class Stream {
 public:
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  // The socket itself is closed by its owner.
  ~Stream() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  // End of stream and errors both come back as 0, so callers need a single test for a finished
  // connection.
  long read(char* buf, std::size_t n) {
    if (ssl_) {
      int r = SSL_read(ssl_, buf, static_cast<int>(n));
      return r > 0 ? r : 0;
    }
    ssize_t r = ::recv(fd_, buf, n, 0);
    return r > 0 ? r : 0;
  }
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      long w;
      if (ssl_) {
        // The cap of 1 MiB keeps the length within the int that SSL_write takes; the loop sends
        // the rest.
        w = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
      } else {
        w = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      }
      if (w <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
  }
  int fd() const { return fd_; }
  bool plain() const { return ssl_ == nullptr; }

 private:
  int fd_;
  SSL* ssl_;
};

int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class ServerConnection final : public Connection {
 public:
  explicit ServerConnection(Stream& stream) : stream_(stream) {}
  bool write(std::string_view bytes) override { return stream_.write_all(bytes); }
  void close_after_reply() override { close_ = true; }
  // Blocks the handler while the tunnel lasts. The close flag is set first, so the connection also
  // ends after a failed upstream connect or on a TLS stream, where nothing is relayed.
  void tunnel_to(std::uint16_t port) override {
    close_ = true;
    int upstream = connect_loopback(port);
    if (upstream < 0 || !stream_.plain()) return;
    pollfd fds[2] = {{stream_.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
    char buf[65536];
    for (;;) {
      // Ten seconds without traffic in either direction end the tunnel too.
      if (::poll(fds, 2, 10000) <= 0) break;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        // Hang-ups and errors are let through as well, so that recv reports them and ends the
        // loop. Index 1 - i is the opposite socket.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0 || ::send(fds[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) done = true;
      }
      if (done) break;
    }
    ::close(upstream);
  }
  bool closing() const { return close_; }

 private:
  Stream& stream_;
  bool close_ = false;
};

// Reads one request; false when the peer closed or sent something unreadable.
bool read_request(Stream& stream, std::string& pending, ReceivedRequest& request) {
  char buf[65536];
  std::size_t head_end;
  // One read can bring the end of this request and the start of the next. The surplus stays in
  // `pending`, which the caller keeps for the life of the connection.
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    long n = stream.read(buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  std::string_view head(pending.data(), head_end);
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  // Splitting at the first and last space keeps inner spaces in the target: "GET /a b HTTP/1.1"
  // gives "/a b". A line with fewer than two spaces is refused.
  std::size_t s1 = request_line.find(' '), s2 = request_line.rfind(' ');
  if (s1 == std::string_view::npos || s2 == s1) return false;
  request.method = std::string(request_line.substr(0, s1));
  request.target = std::string(request_line.substr(s1 + 1, s2 - s1 - 1));
  request.version = std::string(request_line.substr(s2 + 1));
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    // The last header has no line break of its own, since `head` stops before the blank line; its
    // end is the end of `head`, and the step below then moves `pos` past it.
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    pos = end + 2;
  }
  pending.erase(0, head_end + 4);
  std::size_t length = 0;
  if (auto declared = request.header("content-length")) length = std::stoul(*declared);
  while (pending.size() < length) {
    long n = stream.read(buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  request.body = pending.substr(0, length);
  pending.erase(0, length);
  return true;
}

void serve(std::shared_ptr<TestServer::State> state, int fd) {
  SSL* ssl = nullptr;
  bool ready = true;
  if (state->tls) {
    ssl = SSL_new(state->tls);
    SSL_set_fd(ssl, fd);
    // A failed handshake skips the request loop but still reaches the cleanup below, so the active
    // count stays right.
    if (SSL_accept(ssl) <= 0) {
      SSL_free(ssl);
      ready = false;
    }
  }
  if (ready) {
    // This block must end before the socket is closed, because the Stream destructor may still
    // send the TLS closing message on it.
    Stream stream(fd, ssl);
    std::string pending;
    for (;;) {
      ReceivedRequest request;
      if (!read_request(stream, pending, request)) break;
      {
        // Recording comes before the handler, so a client that has its reply finds the request
        // already listed. The lock is released before the handler runs, so a slow one doesn't hold
        // up other connections.
        std::lock_guard lock(state->mutex);
        state->received.push_back(request);
      }
      ServerConnection connection(stream);
      state->handler(request, connection);
      if (connection.closing() || iequals(request.header("connection").value_or(""), "close")) break;
    }
  }
  // The descriptor is removed and closed under one lock. Otherwise the destructor could shut down
  // a number that the system had already reused for something else.
  std::lock_guard lock(state->mutex);
  state->open_fds.erase(fd);
  ::close(fd);
  --state->active;
  state->idle.notify_all();
}

void accept_loop(std::shared_ptr<TestServer::State> state) {
  for (;;) {
    pollfd fds[2] = {{state->listener, POLLIN, 0}, {state->wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(state->mutex);
    // A connection accepted just as the destructor set the flag is dropped here instead of getting
    // a thread.
    if (state->stopping) {
      ::close(fd);
      return;
    }
    state->open_fds.insert(fd);
    // Counted before the thread starts, so the destructor can't see zero while a thread is about
    // to run.
    ++state->active;
    std::thread(serve, state, fd).detach();
  }
}

}  // namespace

TestServer::TestServer(Handler handler, std::optional<TlsIdentity> tls) : state_(std::make_shared<State>()) {
  // TLS writes go through OpenSSL's own write(), which has no MSG_NOSIGNAL: a client that hangs up
  // mid-reply would raise SIGPIPE and end the whole test process instead of failing one write.
  static std::once_flag ignore_broken_pipes;
  std::call_once(ignore_broken_pipes, [] { ::signal(SIGPIPE, SIG_IGN); });
  state_->handler = std::move(handler);
  if (tls) {
    state_->tls = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(state_->tls, tls->certificate_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(state_->tls, tls->key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("test server: cannot load the TLS identity");
    }
  }
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(state_->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `addr` is still 0, so the kernel chooses one, and getsockname below overwrites
  // `addr` with the result.
  if (::bind(state_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(state_->listener, 256) != 0) {
    throw std::runtime_error("test server: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&addr), &len);
  state_->port = ntohs(addr.sin_port);
  if (::pipe2(state_->wake, O_CLOEXEC) != 0) throw std::runtime_error("test server: pipe");
  state_->acceptor = std::thread(accept_loop, state_);
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  (void)!::write(state_->wake[1], "x", 1);
  // Once the acceptor has ended, no new socket can join the set that is walked next.
  state_->acceptor.join();
  std::unique_lock lock(state_->mutex);
  // Shutting down rather than closing wakes threads blocked on a socket and leaves the close to
  // the thread that serves it.
  for (int fd : state_->open_fds) ::shutdown(fd, SHUT_RDWR);
  // The wait releases the mutex, which each connection thread needs for its cleanup. A handler
  // that is still running has to return first.
  state_->idle.wait(lock, [this] { return state_->active == 0; });
  ::close(state_->listener);
  ::close(state_->wake[0]);
  ::close(state_->wake[1]);
  if (state_->tls) SSL_CTX_free(state_->tls);
}

std::uint16_t TestServer::port() const { return state_->port; }

std::string TestServer::url(std::string_view path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<ReceivedRequest> TestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::size_t TestServer::request_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->received.size();
}

std::string http_response(int status, std::string_view reason, const HeaderPairs& headers, std::string_view body) {
  // An empty reason drops the space as well: status 204 gives "HTTP/1.1 204".
  std::string out = "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " ") + std::string(reason) + "\r\n";
  bool has_length = false;
  for (const auto& [name, value] : headers) {
    out += name + ": " + value + "\r\n";
    has_length = has_length || iequals(name, "content-length") || iequals(name, "transfer-encoding");
  }
  if (!has_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out.append(body);
  return out;
}

void pause_for(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace velorn::testing
