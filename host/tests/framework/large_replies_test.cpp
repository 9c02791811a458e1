#include "framework/large_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace velorn::framework {
namespace {

TEST(LargeReplies, HandsEachKeptAnswerOutOnceUnderItsOwnToken) {
  LargeReplies replies;
  const std::string first = replies.keep(std::make_shared<const Outcome>(Outcome::raw_json(std::string("[1]"))));
  const std::string second = replies.keep(std::make_shared<const Outcome>(Outcome::raw_json(std::string("[2]"))));
  EXPECT_EQ(first.size(), 64u);
  EXPECT_NE(first, second);

  auto answer = replies.take(second);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->json_text(), "[2]");
  EXPECT_EQ(replies.take(second), nullptr);
  EXPECT_EQ(replies.take("not a token"), nullptr);
  EXPECT_EQ(replies.take(""), nullptr);
  EXPECT_EQ(replies.take(first)->json_text(), "[1]");
}

}  // namespace
}  // namespace velorn::framework
