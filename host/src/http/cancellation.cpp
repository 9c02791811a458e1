/*
 * Sets the flag and runs or registers wake-ups under one mutex, so a waiter arriving during
 * `cancel` is still woken.
 */
#include "http/cancellation.h"

namespace velorn::http {

CancellationHandle::Registration::~Registration() {
  // Waits out a running `cancel`: no wake-up is called once its registration is gone.
  std::lock_guard lock(state_->mutex);
  state_->wakers.erase(it_);
}

void CancellationHandle::cancel() const {
  std::lock_guard lock(state_->mutex);
  state_->cancelled.store(true, std::memory_order_release);
  for (auto& wake : state_->wakers) wake();
}

std::unique_ptr<CancellationHandle::Registration> CancellationHandle::on_cancel(std::function<void()> wake) const {
  std::lock_guard lock(state_->mutex);
  if (state_->cancelled.load(std::memory_order_acquire)) wake();
  // Listed even when already called, since the registration erases its entry.
  auto it = state_->wakers.insert(state_->wakers.end(), std::move(wake));
  return std::make_unique<Registration>(state_, it);
}

}  // namespace velorn::http
