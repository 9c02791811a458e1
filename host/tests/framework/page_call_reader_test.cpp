/*
 * Tests PageCallReader, which takes calls as text, reads large ones off the main thread and routes
 * them all in the order they came. The reader is given recorded_read, which notes the thread that
 * read each call, and a Routed callback, which notes the order and thread of routing. Reading and
 * routing can happen on other threads, so both records sit behind a mutex. Tests with large calls
 * must run the main loop through wait_for, or routes meant for the main thread would not arrive.
 */
#include "framework/page_call_reader.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "framework/runtime.h"

namespace velorn::framework {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The size limit given to the readers. A store_write with this many value bytes is above it
// because of the JSON around the value, while one with under 200 stays well below.
constexpr std::size_t kLarge = 4096;

// A store write as the page sends it: the statement's values make it `bytes` long or a little more.
std::string store_write(int number, std::size_t bytes) {
  std::string values = "\"" + std::string(bytes, 'x') + "\"";
  return R"({"command":"plugin:sql|execute","args":{"db":"sqlite:velorn.db","query":"INSERT )" + std::to_string(number) +
         R"(","values":[)" + values + R"(]},"key":")" + std::string(kKey) + R"("})";
}

// The two answers a reader can get about a command: this one keeps routing on the main thread, the
// next lets store commands be routed on any thread.
bool routes_nowhere(std::string_view) { return false; }
bool routes_store_writes_anywhere(std::string_view command) { return command.starts_with("plugin:sql|"); }

// Which threads read the calls, by their query (or the failure).
std::mutex read_mutex;
std::vector<std::pair<std::string, std::thread::id>> reads;

// The read itself runs outside the lock, so calls read on different threads do not hold each other
// up. A failed read is recorded under its error text, since it has no query.
Expected<PageCall> recorded_read(std::string_view text, std::string_view key) {
  auto call = read_page_call(text, key);
  std::lock_guard lock(read_mutex);
  reads.emplace_back(call ? call->args.value("query", "") : call.error(), std::this_thread::get_id());
  return call;
}

// Returns the first match, so queries must be unique since the last forget_reads. An empty id
// would pass the checks for "not this thread", which is why a missing read is reported as a
// failure of its own.
std::thread::id reader_of(const std::string& query) {
  std::lock_guard lock(read_mutex);
  for (const auto& [read, thread] : reads) {
    if (read == query) return thread;
  }
  ADD_FAILURE() << query << " was never read";
  return {};
}

// What was routed, in order, and on which thread; routes from another thread wake the main loop.
struct Routed {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<bool> on_main;

  // The callback keeps a pointer to this object, so a Routed must live until its last call has
  // arrived.
  PageCallReader::Route route() {
    return [this](Expected<PageCall> call) {
      {
        std::lock_guard lock(mutex);
        calls.push_back(call ? call->args.value("query", "") : call.error());
        on_main.push_back(on_main_thread());
      }
      // wait_for may be asleep inside the main loop, and a call pushed from another thread would
      // not wake it. The lock is released first, so the woken thread can read the new count at
      // once.
      g_main_context_wakeup(nullptr);
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  // Runs the main loop until `expected` calls were routed.
  void wait_for(std::size_t expected) {
    while (count() < expected) g_main_context_iteration(nullptr, TRUE);
  }
};

class PageCallReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    begin_main_loop();
    forget_reads();
  }
  static void forget_reads() {
    std::lock_guard lock(read_mutex);
    // The list is shared by all tests, and queries such as INSERT 1 come back in several of them;
    // an old record would be found first.
    reads.clear();
  }
};

TEST_F(PageCallReaderTest, ASmallCallWithNothingWaitingIsReadAndRoutedAtOnceOnTheCallingThread) {
  for (auto routes_anywhere : {routes_nowhere, routes_store_writes_anywhere}) {
    forget_reads();
    PageCallReader reader(routes_anywhere, recorded_read, kLarge);
    Routed routed;
    reader.take(store_write(1, 10), std::string(kKey), routed.route());
    // Checked without running the main loop: the route must already have been called inside take.
    ASSERT_EQ(routed.calls, std::vector<std::string>{"INSERT 1"});
    EXPECT_TRUE(routed.on_main[0]);
    EXPECT_EQ(reader_of("INSERT 1"), std::this_thread::get_id());
  }
}

TEST_F(PageCallReaderTest, ALargeCallIsReadOffTheMainThreadAndRoutedWhereItsCommandMayBe) {
  // The second value is whether the route is expected on the main thread.
  const std::pair<PageCallReader::RoutesAnywhere, bool> cases[] = {{routes_nowhere, true}, {routes_store_writes_anywhere, false}};
  for (const auto& [routes_anywhere, routed_on_main] : cases) {
    forget_reads();
    PageCallReader reader(routes_anywhere, recorded_read, kLarge);
    Routed routed;
    reader.take(store_write(1, kLarge), std::string(kKey), routed.route());
    routed.wait_for(1);
    EXPECT_EQ(routed.calls, std::vector<std::string>{"INSERT 1"});
    EXPECT_EQ(routed.on_main[0], routed_on_main);
    EXPECT_NE(reader_of("INSERT 1"), std::this_thread::get_id());
  }
}

TEST_F(PageCallReaderTest, AFailedReadIsRoutedOnTheMainThreadInItsTurnWithItsReason) {
  PageCallReader reader(routes_store_writes_anywhere, recorded_read, kLarge);
  Routed routed;
  reader.take(store_write(1, kLarge), std::string(kKey), routed.route());
  // 4096 opening braces are large enough to be read off the main thread and are not valid JSON.
  reader.take(std::string(kLarge, '{'), std::string(kKey), routed.route());
  // Small and quick to refuse, but it must still wait for the two large calls ahead of it.
  reader.take(store_write(3, 10), "another frame's key", routed.route());
  routed.wait_for(3);
  EXPECT_EQ(routed.calls, (std::vector<std::string>{"INSERT 1", "A call could not be read as JSON",
                                                     "Calls are accepted only from the application's main frame"}));
  // Only the first call has a command that may be routed anywhere; a failed read yields no
  // command, so both failures go to the main thread.
  EXPECT_EQ(routed.on_main, (std::vector<bool>{false, true, true}));
}

// Large and small store writes in a seeded random mix, some taken while earlier ones are still being
// read: every one is routed in the order it came, and no large one is read on the main thread.
TEST_F(PageCallReaderTest, StoreWritesOfEverySizeAreRoutedInTheOrderTheyCame) {
  for (auto routes_anywhere : {routes_nowhere, routes_store_writes_anywhere}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      // The seed fixes the sizes and main loop turns, so a failing schedule can be repeated,
      // though thread timing still varies.
      std::mt19937 random(seed);
      forget_reads();
      PageCallReader reader(routes_anywhere, recorded_read, kLarge);
      Routed routed;
      std::vector<std::string> expected;
      std::vector<bool> large_calls;
      std::string schedule;
      for (int number = 0; number < 200; number++) {
        const bool large = random() % 3 == 0;
        // Large values run from 4096 to 266239 bytes, so a later call can be read sooner than an
        // earlier, longer one; small values stay below 200.
        const std::size_t bytes = large ? kLarge + random() % (64 * kLarge) : random() % 200;
        // Now and then the main loop runs a while, so that some calls come with nothing waiting.
        const int turns = random() % 4 == 0 ? static_cast<int>(random() % 3) : 0;
        schedule += " " + std::to_string(number) + (large ? "L" : "s") + std::to_string(bytes) + "+" + std::to_string(turns);
        expected.push_back("INSERT " + std::to_string(number));
        large_calls.push_back(large);
        reader.take(store_write(number, bytes), std::string(kKey), routed.route());
        // FALSE keeps the turn from blocking when nothing is ready.
        for (int turn = 0; turn < turns; turn++) g_main_context_iteration(nullptr, FALSE);
      }
      SCOPED_TRACE(std::string(routes_anywhere == routes_nowhere ? "routed on the main thread" : "routed anywhere") +
                   ", seed " + std::to_string(seed) + ", schedule (call, Large or small, bytes, main loop turns after):" + schedule);
      routed.wait_for(expected.size());
      // No lock is needed here, because wait_for has seen all 200 calls and no more are due.
      ASSERT_EQ(routed.calls, expected);
      for (std::size_t number = 0; number < expected.size(); number++) {
        if (large_calls[number]) EXPECT_NE(reader_of(expected[number]), std::this_thread::get_id()) << expected[number];
      }
    }
  }
}

}  // namespace
}  // namespace velorn::framework
