#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velorn::testing {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// A request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string version;
  HeaderPairs headers;  // as sent: names and order kept
  std::string body;

  // The first value of `name` (compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

// The server's side of one connection; handlers write exact bytes to it.
class Connection {
 public:
  virtual ~Connection() = default;
  // False once the peer has gone.
  virtual bool write(std::string_view bytes) = 0;
  // Closes after the handler returns instead of waiting for another request.
  virtual void close_after_reply() = 0;
  // Relays bytes both ways between the peer and 127.0.0.1:`port` until either side closes (a
  // proxy's CONNECT tunnel).
  virtual void tunnel_to(std::uint16_t port) = 0;
};

struct TlsIdentity {
  std::string certificate_file;
  std::string key_file;
};

// An HTTP/1.1 server on 127.0.0.1 with a port of its own, plain or TLS, that hands every request to
// `handler` on the connection's own thread and keeps a record of what arrived.
class TestServer {
 public:
  using Handler = std::function<void(const ReceivedRequest&, Connection&)>;

  explicit TestServer(Handler handler, std::optional<TlsIdentity> tls = std::nullopt);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" (or https) followed by `path`.
  std::string url(std::string_view path = "/") const;
  std::vector<ReceivedRequest> requests() const;
  std::size_t request_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A complete response with a Content-Length (unless the headers give one or a Transfer-Encoding).
std::string http_response(int status, std::string_view reason, const HeaderPairs& headers, std::string_view body);

// Sleeps on the server side, e.g. between chunks of a slow body.
void pause_for(int milliseconds);

}  // namespace velorn::testing
