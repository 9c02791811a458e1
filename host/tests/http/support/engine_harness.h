#pragma once

#include <memory>
#include <string>

#include "../../files/temp_dir.h"
#include "call_result.h"
#include "fake_app.h"
#include "files/approved_uploads.h"
#include "framework/json.h"
#include "http/mod.h"
#include "scoped_env.h"

namespace velorn::testing {

// The commands of the HTTP engine as the dispatcher drives them, on a window-less application. A
// proxy set on the machine would take the loopback requests of the tests, so the harness clears the
// proxy settings while it lives (tests of proxies set their own).
class EngineHarness {
 public:
  EngineHarness();

  // Reads `spec` as the dispatcher would and starts the send; the answer arrives in the result.
  std::unique_ptr<CallResult> start(const Json& spec);
  // Sends and waits; the raw JSON answer, or the call's failure text prefixed with "rejected: ".
  std::string send_raw(const Json& spec);
  // Sends and waits; the parsed answer.
  Json send(const Json& spec);
  framework::Outcome cancel(const std::string& request_id);

  files::ApprovedUploads& uploads() { return *uploads_; }
  const TempDir& dir() const { return dir_; }

 private:
  ScopedEnv env_;
  TempDir dir_;
  FakeApp app_;
  std::shared_ptr<http::InFlight> in_flight_ = http::make_in_flight();
  std::shared_ptr<files::ApprovedUploads> uploads_;
};

// A GET of `url` with the usual settings and a fresh request id; tests change what they need.
Json make_spec(const std::string& url, const std::string& method = "GET");

// The decoded body of a successful answer.
std::string body_of(const Json& answer);

// The value of response header `name` in an answer ("" when absent).
std::string header_of(const Json& answer, const std::string& name);

}  // namespace velorn::testing
