/*
 * Tests LargeReplies, which keeps an answer under a token and gives its text out in pieces of at
 * most kPieceBytes. Handing out the last piece lets the answer go, after which the token yields
 * nothing. Unknown tokens and piece numbers past the end yield nothing either.
 */
#include "framework/large_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace velorn::framework {
namespace {

std::shared_ptr<const Outcome> answer_of(std::string text) {
  return std::make_shared<const Outcome>(Outcome::raw_json(std::move(text)));
}

TEST(LargeReplies, HandsEachKeptAnswerOutUnderItsOwnToken) {
  LargeReplies replies;
  const auto first = replies.keep(answer_of("[1]"));
  const auto second = replies.keep(answer_of("[2]"));
  EXPECT_EQ(first.token.size(), 64u);
  EXPECT_NE(first.token, second.token);
  EXPECT_EQ(first.pieces, 1u);

  auto piece = replies.piece(second.token, 0);
  ASSERT_TRUE(piece.has_value());
  EXPECT_EQ(piece->text, "[2]");
  // The answer fits in one piece, which is also its last, so the read above already used up the
  // token.
  EXPECT_FALSE(replies.piece(second.token, 0).has_value());
  EXPECT_FALSE(replies.piece("not a token", 0).has_value());
  EXPECT_FALSE(replies.piece("", 0).has_value());
  EXPECT_EQ(replies.piece(first.token, 0)->text, "[1]");
}

TEST(LargeReplies, ReadsALargeAnswerInBoundedPiecesAndLetsItGoAfterTheLast) {
  constexpr std::size_t piece_bytes = LargeReplies::kPieceBytes;
  struct Case {
    std::size_t size;
    std::size_t pieces;
  };
  // The count is the size divided by the piece size, rounded up: one byte over gives 2, and an
  // exact triple gives 3 with no empty fourth piece.
  for (const Case& c : {Case{piece_bytes - 1, 1}, Case{piece_bytes, 1}, Case{piece_bytes + 1, 2}, Case{3 * piece_bytes, 3}}) {
    std::string text(c.size, 'a');
    // Scattered digits (0 at 0, 7 at 997, 4 at 1994) break up the uniform text, so a piece cut at
    // the wrong place can be noticed.
    for (std::size_t at = 0; at < text.size(); at += 997) text[at] = static_cast<char>('0' + at % 10);
    LargeReplies replies;
    const auto kept = replies.keep(answer_of(text));
    ASSERT_EQ(kept.pieces, c.pieces) << c.size;
    // Out of order and again, while the last is still to come.
    EXPECT_FALSE(replies.piece(kept.token, c.pieces).has_value()) << c.size;
    // Only with three pieces is piece 1 a middle one. With two it is the last, and reading it here
    // would let the answer go before the loop.
    if (c.pieces > 2) EXPECT_EQ(replies.piece(kept.token, 1)->text, text.substr(piece_bytes, piece_bytes)) << c.size;
    std::string read;
    for (std::size_t index = 0; index < c.pieces; ++index) {
      auto piece = replies.piece(kept.token, index);
      ASSERT_TRUE(piece.has_value()) << c.size << " piece " << index;
      EXPECT_LE(piece->text.size(), piece_bytes);
      read += piece->text;
    }
    EXPECT_EQ(read, text) << c.size;
    EXPECT_FALSE(replies.piece(kept.token, 0).has_value()) << c.size;
  }
}

TEST(LargeReplies, APieceHandedOutKeepsItsTextAfterTheAnswerIsLetGo) {
  LargeReplies replies;
  // Five bytes over one piece, so piece 1 is the last and holds just those five.
  const auto kept = replies.keep(answer_of(std::string(LargeReplies::kPieceBytes + 5, 'z')));
  auto last = replies.piece(kept.token, 1);
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(replies.piece(kept.token, 0).has_value());
  EXPECT_EQ(last->text, "zzzzz");
}

}  // namespace
}  // namespace velorn::framework
