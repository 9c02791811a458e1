#include <gtest/gtest.h>

#include "http/client_error.h"

namespace velorn::http {
namespace {

struct ClassifyCase {
  const char* label;
  ClientError error;
  HttpErrorKind kind;
  const char* message;
};

ClientError error(ClientError::Stage stage, std::optional<std::string> url, std::vector<std::string> causes,
                  bool timed_out = false, bool connecting = false) {
  ClientError e{stage, std::move(url), std::move(causes)};
  e.timed_out = timed_out;
  e.while_connecting = connecting;
  return e;
}

TEST(ClassifyHttpError, AppliesTheRulesInOrderToTheWholeMessage) {
  using S = ClientError::Stage;
  const ClassifyCase cases[] = {
      {"time-out wins over everything", error(S::build, "http://tls.test/", {"certificate"}, true), HttpErrorKind::timeout,
       "builder error for url (http://tls.test/): certificate"},
      {"build", error(S::build, std::nullopt, {"URL scheme is not allowed"}), HttpErrorKind::invalid_url,
       "builder error: URL scheme is not allowed"},
      {"redirect", error(S::redirect, "http://h/r", {"too many redirects"}), HttpErrorKind::too_many_redirects,
       "error following redirect for url (http://h/r): too many redirects"},
      {"invalid url text", error(S::send, "http://h/", {"Invalid URL given"}), HttpErrorKind::invalid_url,
       "error sending request for url (http://h/): Invalid URL given"},
      {"dns", error(S::send, "http://nx.test/", {"dns error", "Could not resolve host: nx.test"}, false, true),
       HttpErrorKind::dns, "error sending request for url (http://nx.test/): dns error: Could not resolve host: nx.test"},
      {"system resolver text", error(S::send, std::nullopt, {"Name or service not known"}), HttpErrorKind::dns,
       "error sending request: Name or service not known"},
      {"tls", error(S::send, "https://h/", {"tls handshake failed", "SSL certificate problem"}, false, true),
       HttpErrorKind::tls, "error sending request for url (https://h/): tls handshake failed: SSL certificate problem"},
      {"a host named tls refusing the connection",
       error(S::send, "http://tls.example.test:1/", {"connection failed", "Connection refused"}, false, true),
       HttpErrorKind::tls, "error sending request for url (http://tls.example.test:1/): connection failed: Connection refused"},
      {"connect", error(S::send, "http://h:1/", {"connection failed", "Connection refused"}, false, true),
       HttpErrorKind::connect, "error sending request for url (http://h:1/): connection failed: Connection refused"},
      {"body", error(S::body, "http://h/", {"Transferred a partial file"}), HttpErrorKind::other,
       "request or response body error for url (http://h/): Transferred a partial file"},
      {"other", error(S::send, "http://h/", {"Weird server reply"}), HttpErrorKind::other,
       "error sending request for url (http://h/): Weird server reply"},
  };
  for (const auto& c : cases) {
    HttpError classified = classify_http_error(c.error);
    EXPECT_EQ(classified.kind, c.kind) << c.label;
    EXPECT_EQ(classified.message, c.message) << c.label;
  }
}

}  // namespace
}  // namespace velorn::http
