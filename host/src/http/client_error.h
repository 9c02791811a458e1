#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/records.h"

namespace velorn::http {

// A failure the HTTP client reported, as a chain: what the client was doing, the URL concerned and
// the texts of the underlying causes, outermost first.
struct ClientError {
  enum class Stage {
    build,     // "builder error": the request could not be made
    send,      // "error sending request"
    redirect,  // "error following redirect"
    body,      // "request or response body error"
  };
  Stage stage = Stage::send;
  std::optional<std::string> url;
  std::vector<std::string> causes;
  bool timed_out = false;          // the client's time-out, or an I/O time-out anywhere in the chain
  bool while_connecting = false;   // arose before the connection was up
};

// The message (the client's text, " for url (…)", then each cause, joined by ": ") and the kind:
// time-outs first, then build and redirect failures, then what the whole message mentions (URL
// included), then connection failures; everything else is "other".
HttpError classify_http_error(const ClientError& error);

}  // namespace velorn::http
