#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velorn::text {
namespace {

TEST(TextBuffer, GrowsWithItsTextKeepingEveryCharacterAndTheClosingZero) {
  // Enough pieces to pass from ordinary memory into a mapping of its own and to grow that mapping.
  for (std::size_t pieces : {0u, 1u, 50u, 3000u}) {
    TextBuffer buffer;
    std::string expected;
    for (std::size_t i = 0; i < pieces; ++i) {
      std::string piece(i % 7 + i * 37 % 5000, static_cast<char>('a' + i % 26));
      if (i % 2) {
        buffer.append(piece);
      } else {
        std::memcpy(buffer.extend(piece.size()), piece.data(), piece.size());
      }
      expected += piece;
    }
    EXPECT_EQ(buffer.view(), expected) << pieces;
    EXPECT_EQ(std::strlen(buffer.c_str()), expected.size()) << pieces;
    // Room grows in proportion to the text, never far ahead of it.
    EXPECT_LE(buffer.capacity(), std::max<std::size_t>(2 * expected.size() + 4096, 256)) << pieces;
    buffer.shrink_to_fit();
    EXPECT_EQ(buffer.view(), expected) << pieces;
    EXPECT_LT(buffer.capacity(), expected.size() + 4096) << pieces;
  }
}

TEST(TextBuffer, MovesItsTextAndShrinksBackFromALargeReservation) {
  TextBuffer reserved;
  reserved.reserve(8u << 20);
  reserved.append("{\"ok\":true}");
  EXPECT_GE(reserved.capacity(), 8u << 20);
  reserved.shrink_to_fit();
  EXPECT_LT(reserved.capacity(), 4096u);
  EXPECT_EQ(reserved.view(), "{\"ok\":true}");

  TextBuffer moved(std::move(reserved));
  EXPECT_EQ(moved.view(), "{\"ok\":true}");
  EXPECT_EQ(reserved.view(), "");
  EXPECT_STREQ(reserved.c_str(), "");
  TextBuffer assigned;
  assigned.append(std::string(2u << 20, 'x'));
  assigned = std::move(moved);
  EXPECT_EQ(assigned.view(), "{\"ok\":true}");
}

}  // namespace
}  // namespace velorn::text
