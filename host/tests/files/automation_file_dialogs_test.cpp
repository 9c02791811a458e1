/*
 * Checks that the automation dialogs answer a save by themselves, with a path in a fixed
 * directory, and pass an open request on to the dialogs they wrap.
 */
#include "files/automation_file_dialogs.h"

#include <gtest/gtest.h>

#include "scripted_dialogs.h"

namespace velorn::files {
namespace {

TEST(AutomationFileDialogs, SavesUnderTheDirectoryAndLeavesOpeningToTheRealDialogs) {
  auto scripted = std::make_unique<testing::ScriptedDialogs>();
  // Taken before the move below, which hands ownership to the wrapper; the pointer is good while
  // `dialogs` lives.
  testing::ScriptedDialogs* real = scripted.get();
  real->answer(testing::chose("/picked/by/the/user.json"));
  auto dialogs = make_automation_file_dialogs(std::move(scripted), "/tmp/saves");

  struct Case {
    std::string suggested;
    std::filesystem::path expected;
  };
  for (const Case& c : {Case{"Velorn-Recovery-Key.txt", "/tmp/saves/Velorn-Recovery-Key.txt"},
                        // A name that still held folders cannot lead the save out of the directory.
                        Case{"../../etc/passwd", "/tmp/saves/passwd"}}) {
    DialogChoice saved = dialogs->choose_save_path({c.suggested, std::nullopt}, nullptr);
    // The outer optional is empty on cancel and the inner value tells success from failure, so
    // both are checked before `**saved`.
    ASSERT_TRUE(saved.has_value() && static_cast<bool>(*saved)) << c.suggested;
    EXPECT_EQ(**saved, c.expected);
  }
  EXPECT_TRUE(real->shown().empty());

  DialogChoice opened = dialogs->choose_file_to_open(nullptr);
  ASSERT_TRUE(opened.has_value() && static_cast<bool>(*opened));
  EXPECT_EQ(**opened, "/picked/by/the/user.json");
  EXPECT_EQ(real->shown().size(), 1u);
}

}  // namespace
}  // namespace velorn::files
