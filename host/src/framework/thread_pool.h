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
  void start_thread_locked();
  void worker_loop();

  const std::string name_;
  const std::size_t min_threads_;
  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
  std::size_t live_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace velorn::framework
