#pragma once

#include <glib.h>

#include <future>
#include <thread>

#include "framework/runtime.h"

namespace velorn::testing {

// Runs the default GLib main loop on a thread of its own and records it as the main thread, so that
// work the commands hand to the main thread runs as it would in the application.
class MainLoopThread {
 public:
  MainLoopThread() {
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] {
      framework::mark_main_thread();
      g_main_context_acquire(g_main_context_default());
      loop_ = g_main_loop_new(nullptr, FALSE);
      g_idle_add(
          [](gpointer p) {
            static_cast<std::promise<void>*>(p)->set_value();
            return G_SOURCE_REMOVE;
          },
          &started);
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
      g_main_context_release(g_main_context_default());
    });
    ready.wait();
  }
  ~MainLoopThread() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  MainLoopThread(const MainLoopThread&) = delete;
  MainLoopThread& operator=(const MainLoopThread&) = delete;

 private:
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
};

}  // namespace velorn::testing
