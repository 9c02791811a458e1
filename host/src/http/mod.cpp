#include "http/mod.h"

#include <exception>
#include <optional>

#include "http/client.h"
#include "http/result_writer.h"

namespace velorn::http {

namespace {

struct BodyFile {
  const std::string& path;
  const std::optional<std::string>& row_id;
};

// The files the body would read, in order.
std::vector<BodyFile> body_files(const HttpRequestSpec& spec) {
  std::vector<BodyFile> wanted;
  if (const auto* file = std::get_if<FileBody>(&spec.body)) wanted.push_back({file->path, file->row_id});
  if (const auto* multipart = std::get_if<MultipartBody>(&spec.body)) {
    for (const auto& part : multipart->parts) {
      if (const auto* file_part = std::get_if<FilePart>(&part)) wanted.push_back({file_part->path, file_part->row_id});
    }
  }
  return wanted;
}

// The first body file that was not picked on this device for the row that sends it.
std::optional<std::string> unapproved_path(const HttpRequestSpec& spec, const files::ApprovedUploads& uploads) {
  for (const auto& wanted : body_files(spec)) {
    if (!wanted.row_id || !uploads.contains(wanted.path, *wanted.row_id)) return wanted.path;
  }
  return std::nullopt;
}

void answer(const framework::Responder& responder, SendOutcome outcome) {
  if (auto* error = std::get_if<HttpError>(&outcome)) {
    responder.resolve(framework::Outcome::raw_json(write_error_answer(*error)));
  } else {
    responder.resolve(framework::Outcome::raw_json(std::move(std::get<text::TextBuffer>(outcome))));
  }
}

// Runs the send whose handle is already registered under its request id, and removes the entry.
void send(InFlight& in_flight, const HttpRequestSpec& spec, const CancellationHandle& handle,
          const framework::Responder& responder) {
  auto transport = std::make_unique<Transport>();
  SendOutcome outcome = execute_request(spec, handle, *transport);
  // Cancellation is final: a response that lost the race by a moment is dropped.
  bool cancelled = handle.is_cancelled();
  if (cancelled) {
    outcome = request_cancelled();
  } else {
    transport.reset();  // quick once the transfer is over
  }
  in_flight.remove(spec.request_id);
  answer(responder, std::move(outcome));
  // An abandoned transfer may still be waiting on a name lookup: its client closes only now, after
  // the answer went out.
}

}  // namespace

std::shared_ptr<InFlight> make_in_flight() { return std::make_shared<InFlight>(); }

void http_send(framework::App& app, std::shared_ptr<InFlight> in_flight,
               std::shared_ptr<files::ApprovedUploads> uploads, HttpRequestSpec spec,
               framework::Responder responder) {
  if (auto path = unapproved_path(spec, *uploads)) {
    answer(responder, HttpError{HttpErrorKind::file_not_found,
                                "Choose the file again: " + *path + " wasn't picked on this device."});
    return;
  }
  // Registered before the task is handed over, so a cancel that comes before the task starts still
  // finds it.
  CancellationHandle handle;
  in_flight->insert(spec.request_id, handle);
  std::string request_id = spec.request_id;
  auto task = [in_flight, spec = std::move(spec), handle, responder] {
    try {
      send(*in_flight, spec, handle, responder);
    } catch (const std::exception& e) {
      in_flight->remove(spec.request_id);
      answer(responder, HttpError{HttpErrorKind::other, e.what()});
    }
  };
  try {
    app.runtime().spawn_blocking(std::move(task));
  } catch (const std::exception& e) {
    in_flight->remove(request_id);
    responder.resolve(framework::Outcome::error(e.what()));
  }
}

framework::Outcome http_cancel(InFlight& in_flight, const std::string& request_id) {
  in_flight.cancel_in_flight(request_id);
  return framework::Outcome::null();
}

}  // namespace velorn::http
