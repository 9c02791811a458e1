#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velorn::framework {

// A pool that keeps `min_threads` threads alive and grows up to `max_threads` while work is queued;
// threads above the minimum exit after `idle_timeout` without work. The destructor finishes queued
// work and joins every thread.
//
// Handing work to a sleeping thread costs far more than the work of a short command (the thread's
// processor has to be woken first), so a thread that runs out of work first looks for more for a
// moment before it sleeps, and new work wakes the thread that went to sleep last, whose processor
// and caches are the likeliest to still be warm.
class ThreadPool {
 public:
  using Task = std::function<void()>;

  ThreadPool(std::string name, std::size_t min_threads, std::size_t max_threads,
             std::chrono::milliseconds idle_timeout);
  ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(Task task);
  // Discards the tasks that no thread has started yet.
  void drop_queued();

 private:
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };

  void start_thread_locked();
  void worker_loop();
  // Waits briefly for queued work without the lock; answers whether some arrived.
  bool work_arrived_soon();

  const std::string name_;
  const std::size_t min_threads_;
  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;

  std::mutex mutex_;
  std::deque<Task> queue_;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), readable without the lock
  std::vector<Sleeper*> sleepers_;      // the last one went to sleep last
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
  std::size_t live_ = 0;
  std::size_t looking_ = 0;  // threads between tasks, not yet asleep
  bool stopping_ = false;
};

}  // namespace velorn::framework
