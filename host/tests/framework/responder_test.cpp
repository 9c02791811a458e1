/*
 * Checks that copies of a Responder share one answer, so that a single resolve reaches the
 * callback however many threads race, and that an Outcome holds either JSON text or an error
 * message.
 */
#include "framework/responder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velorn::framework {
namespace {

TEST(Responder, AnswersExactlyOnceWhenCopiesRace) {
  std::atomic<int> answers{0};
  Responder responder([&](Outcome) { ++answers; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([copy = responder, i] { copy.resolve(Outcome::value(i)); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(answers.load(), 1);
  EXPECT_TRUE(responder.answered());
}

TEST(Outcome, CarriesJsonTextOrAnError) {
  // Keys keep the order they were given in, b before a, and are not sorted.
  EXPECT_EQ(Outcome::value(Json{{"b", 1}, {"a", 2}}).json_text(), R"({"b":1,"a":2})");
  EXPECT_EQ(Outcome::null().json_text(), "null");
  const Outcome failed = Outcome::error("File is too large");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_message(), "File is too large");
}

}  // namespace
}  // namespace velorn::framework
