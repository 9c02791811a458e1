/*
 * Drives the HTTP commands for tests and unpacks their answers. A spec made by make_spec goes
 * through start, which reads it and hands it to http_send. send_raw then waits for the outcome,
 * and send parses the text for body_of and header_of.
 */
#include "engine_harness.h"

#include <atomic>

#include "text/base64.h"

namespace velorn::testing {

// uploads_ is loaded from a folder under dir_, so dir_ must stay declared before it.
EngineHarness::EngineHarness() : uploads_(files::load_approved_uploads(dir_ / "data")) {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    env_.unset(name);
  }
}

std::unique_ptr<CallResult> EngineHarness::start(const Json& spec) {
  auto call = std::make_unique<CallResult>();
  auto read = http::read_request_spec(spec);
  if (!read) {
    // A spec that cannot be read settles the call at once, so the caller waits in the same way for
    // either result.
    call->responder().resolve(framework::Outcome::error(read.error()));
    return call;
  }
  http::http_send(app_, in_flight_, uploads_, std::move(*read), call->responder());
  return call;
}

std::string EngineHarness::send_raw(const Json& spec) {
  // The wait is longer than the 30 second timeout that make_spec sets.
  auto outcome = start(spec)->wait(std::chrono::seconds(60));
  return outcome.ok() ? std::string(outcome.json_text()) : "rejected: " + outcome.error_message();
}

Json EngineHarness::send(const Json& spec) {
  std::string raw = send_raw(spec);
  if (raw.starts_with("rejected: ")) throw std::runtime_error(raw);
  return Json::parse(raw);
}

framework::Outcome EngineHarness::cancel(const std::string& request_id) { return http::http_cancel(*in_flight_, request_id); }

Json make_spec(const std::string& url, const std::string& method) {
  // Atomic, so ids stay distinct when several threads make specs.
  static std::atomic<int> next{1};
  Json spec;
  spec["requestId"] = "req-" + std::to_string(next++);
  spec["method"] = method;
  spec["url"] = url;
  spec["headers"] = Json::array();
  spec["body"] = {{"kind", "none"}};
  spec["timeoutMs"] = 30000;
  spec["followRedirects"] = true;
  spec["maxRedirects"] = 10;
  spec["verifySsl"] = true;
  return spec;
}

std::string body_of(const Json& answer) {
  // An error answer has no "response" key, so at() throws.
  auto bytes = text::base64_decode_strict(answer.at("response").at("bodyBase64").get<std::string>());
  if (!bytes) throw std::runtime_error("body is not base64: " + bytes.error());
  return *bytes;
}

std::string header_of(const Json& answer, const std::string& name) {
  for (const auto& h : answer.at("response").at("headers")) {
    // The match is case-sensitive, and the first of several equal names wins.
    if (h.at("name") == name) return h.at("value").get<std::string>();
  }
  return "";
}

}  // namespace velorn::testing
