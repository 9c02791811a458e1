#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <variant>

#include "text/text_buffer.h"
#include "http/cancellation.h"
#include "http/records.h"

namespace velorn::http {

// Most bytes of response body kept, both as received and after decoding.
inline constexpr std::size_t kMaxBodyBytes = 52'428'800;

// The HTTP client of one send. Nothing in it is shared with another send: no connection, no TLS
// session, no cookie. Destroying it closes what is still open; that may wait for a name lookup in
// progress, so a cancelled send answers first and drops its client afterwards.
class Transport {
 public:
  Transport();
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  struct Handles;
  Handles& handles() { return *handles_; }

 private:
  std::unique_ptr<Handles> handles_;
};

// The answer of a send that `http_cancel` stopped.
HttpError request_cancelled();

// How a send ends: the JSON answer of its response (written as the body arrived), or an error.
using SendOutcome = std::variant<text::TextBuffer, HttpError>;

// Builds the request of `spec`, sends it through `transport` (following redirects as its
// redirect settings ask), reads and decodes the response within the body limit, and measures it. Every failure is
// an `HttpError`; `cancel` ends the wait at once with kind `cancelled`.
SendOutcome execute_request(const HttpRequestSpec& spec, const CancellationHandle& cancel, Transport& transport);

}  // namespace velorn::http
