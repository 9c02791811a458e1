/*
 * Turns a failure of the HTTP client into the error a send answers with. The message is put
 * together first, from the stage, the URL and the causes, because the choice of kind searches that
 * same text. The time-out flag and the stage decide where they can, and the wording decides the
 * rest. The first test that matches wins, so the order of the tests matters.
 */
#include "http/client_error.h"

#include "text/ascii_case.h"

namespace velorn::http {

namespace {

std::string_view stage_text(ClientError::Stage stage) {
  switch (stage) {
    case ClientError::Stage::build: return "builder error";
    case ClientError::Stage::send: return "error sending request";
    case ClientError::Stage::redirect: return "error following redirect";
    case ClientError::Stage::body: return "request or response body error";
  }
  return "error sending request";
}

bool mentions_any(const std::string& lower, std::initializer_list<std::string_view> needles) {
  for (auto needle : needles) {
    if (lower.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

HttpError classify_http_error(const ClientError& error) {
  std::string message(stage_text(error.stage));
  if (error.url) message += " for url (" + *error.url + ")";
  for (const auto& cause : error.causes) message += ": " + cause;

  if (error.timed_out) return {HttpErrorKind::timeout, message};
  if (error.stage == ClientError::Stage::build) return {HttpErrorKind::invalid_url, message};
  if (error.stage == ClientError::Stage::redirect) return {HttpErrorKind::too_many_redirects, message};
  std::string lower = text::ascii_lowercase(message);
  // The needles must be written in lower case, since they are compared with the lower-cased copy.
  if (mentions_any(lower, {"relative url", "invalid url"})) return {HttpErrorKind::invalid_url, message};
  if (mentions_any(lower, {"dns error", "failed to lookup address", "name or service not known",
                           "nodename nor servname", "no such host"})) {
    return {HttpErrorKind::dns, message};
  }
  if (mentions_any(lower, {"certificate", "tls", "handshake"})) return {HttpErrorKind::tls, message};
  // Reached only when no wording matched: a failed lookup with this flag set has already been
  // answered as dns.
  if (error.while_connecting) return {HttpErrorKind::connect, message};
  return {HttpErrorKind::other, message};
}

}  // namespace velorn::http
