#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/run.h"

namespace velorn::lib {
namespace {

using Args = std::vector<std::string>;

TEST(AutomationFlag, OnlyABuildForTestsTurnsAutomationOn) {
  struct Case {
    Args given;
    bool accepted;
    bool automation;
    Args left;
  };
  const Case cases[] = {
      {{"velorn", "--automation"}, true, true, {"velorn"}},
      {{"velorn", "--automation", "velorn://open"}, true, true, {"velorn", "velorn://open"}},
      {{"velorn", "velorn://open"}, true, false, {"velorn", "velorn://open"}},
      // The program users run: the flag is left as an argument and turns nothing on.
      {{"velorn", "--automation"}, false, false, {"velorn", "--automation"}},
  };
  for (const auto& c : cases) {
    Args args = c.given;
    EXPECT_EQ(take_automation_flag(args, c.accepted), c.automation);
    EXPECT_EQ(args, c.left);
  }
}

}  // namespace
}  // namespace velorn::lib
