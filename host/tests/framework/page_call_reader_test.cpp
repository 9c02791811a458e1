#include "framework/page_call_reader.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "framework/runtime.h"

namespace velorn::framework {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::size_t kLarge = 4096;

// A store write as the page sends it: the statement's values make it `bytes` long or a little more.
std::string store_write(int number, std::size_t bytes) {
  std::string values = "\"" + std::string(bytes, 'x') + "\"";
  return R"({"command":"plugin:sql|execute","args":{"db":"sqlite:velorn.db","query":"INSERT )" + std::to_string(number) +
         R"(","values":[)" + values + R"(]},"key":")" + std::string(kKey) + R"("})";
}

// Which threads read the calls, by the number in their query.
std::mutex read_mutex;
std::vector<std::pair<std::string, std::thread::id>> reads;

Expected<PageCall> recorded_read(std::string_view text, std::string_view key) {
  auto call = read_page_call(text, key);
  std::lock_guard lock(read_mutex);
  reads.emplace_back(call ? call->args.value("query", "") : call.error(), std::this_thread::get_id());
  return call;
}

class PageCallReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    begin_main_loop();
    forget_reads();
  }
  void forget_reads() {
    std::lock_guard lock(read_mutex);
    reads.clear();
  }
  // Runs the main loop until `count` calls were routed.
  void route_until(const std::vector<std::string>& routed, std::size_t count) {
    while (routed.size() < count) g_main_context_iteration(nullptr, TRUE);
  }
  std::thread::id reader_of(const std::string& query) {
    std::lock_guard lock(read_mutex);
    for (const auto& [read, thread] : reads) {
      if (read == query) return thread;
    }
    ADD_FAILURE() << query << " was never read";
    return {};
  }
};

TEST_F(PageCallReaderTest, ASmallCallWithNothingWaitingIsReadAndRoutedAtOnceOnTheCallingThread) {
  PageCallReader reader(recorded_read, kLarge);
  std::vector<std::string> routed;
  reader.take(store_write(1, 10), std::string(kKey), [&](Expected<PageCall> call) {
    EXPECT_TRUE(on_main_thread());
    routed.push_back(call->args["query"]);
  });
  ASSERT_EQ(routed, std::vector<std::string>{"INSERT 1"});
  EXPECT_EQ(reader_of("INSERT 1"), std::this_thread::get_id());
}

TEST_F(PageCallReaderTest, ALargeCallIsReadOffTheMainThreadAndRoutedOnIt) {
  PageCallReader reader(recorded_read, kLarge);
  std::vector<std::string> routed;
  reader.take(store_write(1, kLarge), std::string(kKey), [&](Expected<PageCall> call) {
    EXPECT_TRUE(on_main_thread());
    routed.push_back(call->args["query"]);
  });
  // Nothing is routed until the main loop runs.
  EXPECT_TRUE(routed.empty());
  route_until(routed, 1);
  EXPECT_EQ(routed, std::vector<std::string>{"INSERT 1"});
  EXPECT_NE(reader_of("INSERT 1"), std::this_thread::get_id());
}

TEST_F(PageCallReaderTest, AFailedReadIsRoutedInItsTurnWithItsReason) {
  PageCallReader reader(recorded_read, kLarge);
  std::vector<std::string> routed;
  auto route = [&](Expected<PageCall> call) { routed.push_back(call ? call->args.value("query", "") : call.error()); };
  reader.take(store_write(1, kLarge), std::string(kKey), route);
  reader.take(std::string(kLarge, '{'), std::string(kKey), route);
  reader.take(store_write(3, 10), "another frame's key", route);
  route_until(routed, 3);
  EXPECT_EQ(routed, (std::vector<std::string>{"INSERT 1", "A call could not be read as JSON",
                                              "Calls are accepted only from the application's main frame"}));
}

// Large and small calls in a seeded random mix, some taken while earlier ones are still being read:
// every one is routed on the main thread in the order it came, and no large one is read there.
TEST_F(PageCallReaderTest, CallsOfEverySizeAreRoutedInTheOrderTheyCame) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    forget_reads();
    PageCallReader reader(recorded_read, kLarge);
    std::vector<std::string> routed;
    std::vector<std::string> expected;
    std::vector<bool> large_calls;
    std::string schedule;
    for (int number = 0; number < 200; number++) {
      const bool large = random() % 3 == 0;
      const std::size_t bytes = large ? kLarge + random() % (64 * kLarge) : random() % 200;
      // Now and then the main loop runs a while, so that some calls come with nothing waiting.
      const int turns = random() % 4 == 0 ? static_cast<int>(random() % 3) : 0;
      schedule += " " + std::to_string(number) + (large ? "L" : "s") + std::to_string(bytes) + "+" + std::to_string(turns);
      expected.push_back("INSERT " + std::to_string(number));
      large_calls.push_back(large);
      reader.take(store_write(number, bytes), std::string(kKey), [&](Expected<PageCall> call) {
        EXPECT_TRUE(on_main_thread());
        routed.push_back(call->args["query"]);
      });
      for (int turn = 0; turn < turns; turn++) g_main_context_iteration(nullptr, FALSE);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", schedule (call, Large or small, bytes, main loop turns after):" + schedule);
    route_until(routed, expected.size());
    ASSERT_EQ(routed, expected);
    for (std::size_t number = 0; number < expected.size(); number++) {
      if (large_calls[number]) EXPECT_NE(reader_of(expected[number]), std::this_thread::get_id()) << expected[number];
    }
  }
}

}  // namespace
}  // namespace velorn::framework
