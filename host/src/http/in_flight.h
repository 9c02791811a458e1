#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "http/cancellation.h"

namespace velorn::http {

// The cancellation handles of the sends now running, by request id. The lock is held only to
// insert, remove or cancel, never across a wait.
class InFlight {
 public:
  // An entry already under `request_id` is replaced; its handle is dropped, not cancelled.
  void insert(const std::string& request_id, CancellationHandle handle);
  // Removes whatever handle is under `request_id`.
  void remove(const std::string& request_id);
  // Cancels the handle under `request_id`; an unknown id does nothing.
  void cancel_in_flight(const std::string& request_id);
  // Cancels every send now running; the application does so when it quits.
  void cancel_all();

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, CancellationHandle> entries_;
};

}  // namespace velorn::http
