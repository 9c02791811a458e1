#pragma once

#include <functional>
#include <future>
#include <memory>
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

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

// True on the thread that runs the GTK main loop.
bool on_main_thread();

// Records the calling thread as the main-loop thread; called once by the application before its loop.
void mark_main_thread();

// Queues `work` to run on the main loop; callable from any thread.
void post_to_main_thread(std::function<void()> work);

// Runs `work` on the main loop and waits for its result. On the main thread itself it runs at once.
template <class F>
auto call_on_main_thread(F&& work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return work();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
  auto result = task->get_future();
  post_to_main_thread([task] { (*task)(); });
  return result.get();
}

}  // namespace velorn::framework
