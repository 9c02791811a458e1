#pragma once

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
// New work goes to a thread that is between tasks when there is one, else it wakes the thread that
// went to sleep last, whose caches are the likeliest to be warm (and the others may time out); a new
// thread starts only when every thread is busy.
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

  const std::string name_;
  const std::size_t min_threads_;
  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;

  std::mutex mutex_;
  std::deque<Task> queue_;
  std::vector<Sleeper*> sleepers_;  // the last one went to sleep last
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
  std::size_t live_ = 0;
  std::size_t looking_ = 0;  // threads between tasks: they take queued work before they sleep
  bool stopping_ = false;
};

}  // namespace velorn::framework
