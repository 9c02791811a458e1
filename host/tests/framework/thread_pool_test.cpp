/*
 * Checks that destroying a ThreadPool finishes its queued tasks unless they were dropped, and that
 * tasks run side by side up to the pool's limit. Promises and futures act as gates that hold tasks
 * at known points.
 */
#include "framework/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace velorn::framework {
namespace {

TEST(ThreadPool, FinishesQueuedWorkWhenDestroyedUnlessItWasDropped) {
  for (bool drop : {false, true}) {
    std::atomic<int> ran{0};
    std::promise<void> release;
    std::promise<void> started;
    {
      ThreadPool pool("vn-test", 0, 1, std::chrono::seconds(10));
      pool.submit([&, gate = release.get_future().share()] {
        started.set_value();
        gate.wait();
        ++ran;
      });
      // The pool's single thread is now held by the first task, so the next three must queue.
      // Without this wait, drop_queued could discard the first task as well.
      started.get_future().wait();
      for (int i = 0; i < 3; ++i) pool.submit([&] { ++ran; });
      if (drop) pool.drop_queued();
      release.set_value();
    }
    // The task that had started always finishes.
    EXPECT_EQ(ran.load(), drop ? 1 : 4) << (drop ? "dropped" : "kept");
  }
}

TEST(ThreadPool, RunsManyTasksAtOnceUpToItsLimit) {
  ThreadPool pool("vn-test", 0, 4, std::chrono::seconds(10));
  std::atomic<int> waiting{0};
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::vector<std::future<void>> done;
  for (int i = 0; i < 4; ++i) {
    auto finished = std::make_shared<std::promise<void>>();
    done.push_back(finished->get_future());
    pool.submit([&, gate, finished] {
      ++waiting;
      gate.wait();
      finished->set_value();
    });
  }
  // All four wait at the same time: each got a thread of its own.
  for (int i = 0; i < 1000 && waiting.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(waiting.load(), 4);
  release.set_value();
  for (auto& f : done) f.wait();
}

}  // namespace
}  // namespace velorn::framework
