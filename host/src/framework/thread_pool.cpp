#include "framework/thread_pool.h"

#include <algorithm>
#include <pthread.h>

namespace velorn::framework {

ThreadPool::ThreadPool(std::string name, std::size_t min_threads, std::size_t max_threads,
                       std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)),
      min_threads_(min_threads),
      max_threads_(std::max<std::size_t>(max_threads, 1)),
      idle_timeout_(idle_timeout) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads_; ++i) start_thread_locked();
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Sleeper* sleeper : sleepers_) {
      sleeper->woken = true;
      sleeper->wake.notify_one();
    }
    sleepers_.clear();
  }
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void ThreadPool::submit(Task task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (!sleepers_.empty() && looking_ < queue_.size()) {
    Sleeper* last = sleepers_.back();
    sleepers_.pop_back();
    last->woken = true;
    last->wake.notify_one();
  } else if (looking_ + sleepers_.size() < queue_.size() && live_ < max_threads_) {
    start_thread_locked();
  }
}

void ThreadPool::drop_queued() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
  // Destroyed outside the lock: a task's captures may do work of their own when they go.
}

void ThreadPool::start_thread_locked() {
  // Threads that left on idle time-out are reaped here, so the vector does not grow without bound.
  if (!finished_.empty()) {
    std::erase_if(threads_, [this](std::thread& t) {
      auto done = std::find(finished_.begin(), finished_.end(), t.get_id());
      if (done == finished_.end()) return false;
      finished_.erase(done);
      t.join();
      return true;
    });
  }
  ++live_;
  ++looking_;
  threads_.emplace_back([this] { worker_loop(); });
  pthread_setname_np(threads_.back().native_handle(), name_.substr(0, 15).c_str());
}

// A thread counts as looking from its start and between tasks, until it sleeps or leaves.
void ThreadPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      Task task = std::move(queue_.front());
      queue_.pop_front();
      --looking_;
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      ++looking_;
      continue;
    }
    if (stopping_) break;

    Sleeper sleeper;
    sleepers_.push_back(&sleeper);
    --looking_;
    bool woken = sleeper.wake.wait_for(lock, idle_timeout_, [&] { return sleeper.woken; });
    ++looking_;
    if (!woken) {
      std::erase(sleepers_, &sleeper);
      if (live_ > min_threads_ && queue_.empty()) break;
    }
  }
  --looking_;
  --live_;
  if (!stopping_) finished_.push_back(std::this_thread::get_id());
}

}  // namespace velorn::framework
