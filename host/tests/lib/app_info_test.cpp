#include "lib/app_info.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace velorn::lib {
namespace {

size_t code_points(const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); }

TEST(DeviceName, KeepsAtMost80CodePoints) {
  const std::string hundred(100, 'h');
  EXPECT_EQ(device_name_from(hundred), std::string(80, 'h'));
  EXPECT_EQ(device_name_from("workstation"), "workstation");
  EXPECT_EQ(device_name_from(""), "");
  EXPECT_EQ(device_name_from(std::string(80, 'x')), std::string(80, 'x'));
}

TEST(DeviceName, NeverSplitsAMultiByteCharacter) {
  std::string name;
  for (int i = 0; i < 90; ++i) name += "\xc3\xa9";  // é, two bytes each
  const std::string cut = device_name_from(name);
  EXPECT_TRUE(g_utf8_validate(cut.c_str(), static_cast<gssize>(cut.size()), nullptr));
  EXPECT_EQ(code_points(cut), 80u);
  EXPECT_EQ(cut.size(), 160u);
  const std::string mixed = std::string(79, 'a') + "\xf0\x9f\x92\xbb" + "tail";  // a laptop emoji at 80
  EXPECT_EQ(device_name_from(mixed), std::string(79, 'a') + "\xf0\x9f\x92\xbb");
}

TEST(DeviceName, FallsBackToDesktopForInvalidUtf8) {
  EXPECT_EQ(device_name_from("host\xff"), "Desktop");
  EXPECT_EQ(device_name_from("\xc3"), "Desktop");
}

TEST(DeviceName, ReadsTheSystemHostName) {
  const std::string name = device_name();
  EXPECT_LE(code_points(name), 80u);
  EXPECT_TRUE(g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr));
}

TEST(AppInfo, KeysInTheirFixedOrder) {
  EXPECT_EQ(app_info("0.11.4", "box", false).dump(),
            R"({"version":"0.11.4","platform":"linux","deviceName":"box","updatesEnabled":false})");
}

}  // namespace
}  // namespace velorn::lib
