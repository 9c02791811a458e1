#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "framework/thread_pool.h"

namespace velorn::framework {

// The asynchronous runtime of commands: a worker pool for tasks and a larger pool for blocking work
// (dialog waits, file I/O, network transfers), so long waits never starve the task workers.
class Runtime {
 public:
  Runtime();

  void spawn(ThreadPool::Task task) { workers_.submit(std::move(task)); }
  void spawn_blocking(ThreadPool::Task task) { blocking_.submit(std::move(task)); }

  // Drops the tasks that have not started yet; the application calls it when it quits, so that
  // nothing new starts while it waits for the running ones.
  void drop_queued_tasks();

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

// True on the thread that runs the GTK main loop.
bool on_main_thread();

// Records the calling thread as the main-loop thread; called once by the application before its loop.
void mark_main_thread();

// Makes the calling thread the main-loop thread for the rest of the process: it keeps the default
// main context, so work posted from other threads is always queued for it, also once its loop has
// stopped (and is never run by the posting thread).
void begin_main_loop();

// Called on the main thread once its loop has stopped for good: work posted from now on never runs,
// and threads waiting in `call_on_main_thread` are released with no result.
void end_main_loop();

// Queues `work` to run on the main loop; callable from any thread. On the main thread it runs at once.
void post_to_main_thread(std::function<void()> work);

// Runs `work` on the main loop and waits for it; false when the main loop ended before it ran.
// Exceptions thrown by `work` reach the caller.
bool run_on_main_thread_and_wait(const std::function<void()>& work);

// Runs `work` on the main loop and waits for its result; on the main thread itself it runs at once.
// Nothing when the main loop ended first: the application is quitting.
template <class F>
auto call_on_main_thread(F&& work) -> std::optional<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return std::optional<R>(work());
  std::optional<R> result;
  if (!run_on_main_thread_and_wait([&] { result.emplace(work()); })) return std::nullopt;
  return result;
}

}  // namespace velorn::framework
