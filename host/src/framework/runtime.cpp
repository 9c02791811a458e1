#include "framework/runtime.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace velorn::framework {

namespace {
std::atomic<std::thread::id> main_thread_id{};

unsigned worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 4 : n;
}
}  // namespace

Runtime::Runtime()
    : workers_("vn-worker", 0, worker_count(), std::chrono::seconds(10)),
      blocking_("vn-blocking", 0, 512, std::chrono::seconds(10)) {}

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

void post_to_main_thread(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velorn::framework
