#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "framework/app.h"
#include "framework/runtime.h"

namespace velorn::framework {
namespace {

using namespace std::chrono_literals;

// Ending the main loop is for the whole process, so it runs in a child process of its own.
void main_loop_ends_for_waiting_and_later_callers() {
  std::promise<void> began;
  std::promise<void> finish;
  std::thread main([&, done = finish.get_future()] {
    begin_main_loop();
    began.set_value();
    done.wait();
    // Whatever was posted is dispatched now, and must not run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  });
  began.get_future().wait();

  // A thread waiting for a main loop that stops serving it is released with nothing.
  auto waiting = std::async(std::launch::async, [] { return call_on_main_thread([] { return 7; }); });
  if (waiting.wait_for(100ms) != std::future_status::timeout) std::_Exit(2);
  // The main thread's call once its loop has stopped; the function does not check who calls it.
  end_main_loop();
  if (waiting.wait_for(5s) != std::future_status::ready || waiting.get().has_value()) std::_Exit(3);

  // Later calls fail at once, and posted work never runs, also when the context is iterated.
  if (call_on_main_thread([] { return 7; }).has_value()) std::_Exit(4);
  std::atomic<bool> ran{false};
  post_to_main_thread([&] { ran = true; });
  finish.set_value();
  main.join();
  std::_Exit(ran ? 5 : 0);
}

TEST(MainLoopEnd, ReleasesWaitingThreadsAndRunsNothingPostedAfterwards) {
  EXPECT_EXIT(main_loop_ends_for_waiting_and_later_callers(), ::testing::ExitedWithCode(0), "");
}

TEST(AppLifetime, UsesRunUntilTheEndAndTheEndWaitsForTheOneInProgress) {
  AppLifetime lifetime;
  int uses = 0;
  EXPECT_TRUE(lifetime.use([&] { ++uses; }));

  std::promise<void> inside;
  std::promise<void> leave;
  std::thread user([&, go = leave.get_future()] { lifetime.use([&] { inside.set_value(); go.wait(); ++uses; }); });
  inside.get_future().wait();
  auto ending = std::async(std::launch::async, [&] { lifetime.end(); });
  EXPECT_EQ(ending.wait_for(100ms), std::future_status::timeout);
  leave.set_value();
  ending.wait();
  user.join();

  EXPECT_FALSE(lifetime.use([&] { ++uses; }));
  EXPECT_EQ(uses, 2);
}

}  // namespace
}  // namespace velorn::framework
