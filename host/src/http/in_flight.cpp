/*
 * Lets one thread cancel sends that others are running, through a map guarded by one mutex.
 */
#include "http/in_flight.h"

namespace velorn::http {

void InFlight::insert(const std::string& request_id, CancellationHandle handle) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(request_id, std::move(handle));
}

void InFlight::remove(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  entries_.erase(request_id);
}

void InFlight::cancel_in_flight(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  // The entry stays in the map after cancelling; only remove takes it out.
  if (auto it = entries_.find(request_id); it != entries_.end()) it->second.cancel();
}

void InFlight::cancel_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, handle] : entries_) handle.cancel();
}

}  // namespace velorn::http
