/*
 * Sets up the two thread pools and carries work from other threads to the GLib main loop.
 * begin_main_loop must be called on the thread that will run the loop, and end_main_loop turns
 * away later waiters and releases those whose work hasn't started. calls_mutex guards
 * waiting_calls and each call's state, so a waiting call is either run or abandoned, never both.
 */
#include "framework/runtime.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace velorn::framework {

namespace {
std::atomic<std::thread::id> main_thread_id{};
std::atomic<bool> main_loop_ended{false};

unsigned worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 4 : n;
}

// A thread waiting for work it handed to the main loop.
struct MainThreadCall {
  enum class State { queued, done, abandoned };
  // Borrowed from the waiting caller, so it is valid only until that caller returns.
  const std::function<void()>* work = nullptr;
  State state = State::queued;
  std::exception_ptr failure;
  std::condition_variable finished;
};

std::mutex calls_mutex;
std::list<std::shared_ptr<MainThreadCall>> waiting_calls;  // queued, not yet run

}  // namespace

Runtime::Runtime()
    : workers_("vn-worker", 0, worker_count(), std::chrono::seconds(10)),
      blocking_("vn-blocking", 0, 512, std::chrono::seconds(10)) {}

void Runtime::drop_queued_tasks() {
  workers_.drop_queued();
  blocking_.drop_queued();
}

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

void begin_main_loop() {
  mark_main_thread();
  // Never released: a context without an owner would run posted work on the posting thread.
  g_main_context_acquire(g_main_context_default());
}

void end_main_loop() {
  std::lock_guard lock(calls_mutex);
  // Set under calls_mutex so that a caller either sees the flag or is already listed and gets
  // abandoned below; otherwise it could join after the sweep and wait forever.
  main_loop_ended.store(true);
  for (const auto& call : waiting_calls) {
    call->state = MainThreadCall::State::abandoned;
    call->finished.notify_all();
  }
  waiting_calls.clear();
}

void post_to_main_thread(std::function<void()> work) {
  // Running at once also keeps run_on_main_thread_and_wait from blocking the main thread on work
  // that only it can run.
  if (on_main_thread()) {
    work();
    return;
  }
  auto* boxed = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // After the loop has ended the objects the work would touch are being torn down.
        if (!main_loop_ended.load()) (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool run_on_main_thread_and_wait(const std::function<void()>& work) {
  auto call = std::make_shared<MainThreadCall>();
  call->work = &work;
  std::list<std::shared_ptr<MainThreadCall>>::iterator entry;
  {
    std::lock_guard lock(calls_mutex);
    if (main_loop_ended.load()) return false;
    entry = waiting_calls.insert(waiting_calls.end(), call);
  }
  post_to_main_thread([call, entry] {
    {
      std::lock_guard lock(calls_mutex);
      // An abandoned caller has returned and taken `work` with it, and `entry` died when the list
      // was cleared.
      if (call->state != MainThreadCall::State::queued) return;
      waiting_calls.erase(entry);
    }
    try {
      (*call->work)();
    } catch (...) {
      // Carried over to the waiting thread and rethrown there, so that it doesn't unwind through
      // GLib's C code.
      call->failure = std::current_exception();
    }
    std::lock_guard lock(calls_mutex);
    call->state = MainThreadCall::State::done;
    call->finished.notify_all();
  });
  std::unique_lock lock(calls_mutex);
  call->finished.wait(lock, [&] { return call->state != MainThreadCall::State::queued; });
  if (call->state == MainThreadCall::State::abandoned) return false;
  if (call->failure) std::rethrow_exception(call->failure);
  return true;
}

}  // namespace velorn::framework
