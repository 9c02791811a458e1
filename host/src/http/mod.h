#pragma once

#include <memory>
#include <string>

#include "files/approved_uploads.h"
#include "framework/app.h"
#include "framework/expected.h"
#include "framework/json.h"
#include "framework/outcome.h"
#include "framework/responder.h"
#include "http/in_flight.h"
#include "http/records.h"

namespace velorn::http {

class InFlight;  // the managed registry of cancellation handles
std::shared_ptr<InFlight> make_in_flight();

// Reads the `spec` argument strictly; the failure message is the reader's reason, which the
// dispatcher prefixes with "invalid args `spec` for command `http_send`: ".
Expected<HttpRequestSpec> read_request_spec(const Json& value);

// Sends `spec` on the blocking pool and answers with the `HttpSendResult` as raw JSON. A file the
// user did not pick on this device is refused before anything is registered or sent.
void http_send(framework::App& app, std::shared_ptr<InFlight> in_flight,
               std::shared_ptr<files::ApprovedUploads> uploads, HttpRequestSpec spec,
               framework::Responder responder);

// Cancels the running send of `request_id`, if any; answers null.
framework::Outcome http_cancel(InFlight& in_flight, const std::string& request_id);

}  // namespace velorn::http
