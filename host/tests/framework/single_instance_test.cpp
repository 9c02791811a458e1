/*
 * Checks the D-Bus name and object path derived from an application identifier, against fixed
 * strings and against GLib's own validity checks.
 */
#include "framework/plugins/single_instance.h"

#include <gtest/gtest.h>
#include <gio/gio.h>

namespace velorn::framework {
namespace {

TEST(SingleInstance, DerivesAValidBusNameAndPathFromTheIdentifier) {
  const std::string identifier = "com.velornlabs.velorn.app";
  const std::string name = SingleInstancePlugin::bus_name_for(identifier);
  const std::string path = SingleInstancePlugin::object_path_for(identifier);
  EXPECT_EQ(name, "com.velornlabs.velorn.app.SingleInstance");
  EXPECT_EQ(path, "/com/velornlabs/velorn/app/SingleInstance");
  EXPECT_TRUE(g_dbus_is_name(name.c_str()));
  EXPECT_TRUE(g_variant_is_object_path(path.c_str()));
  // A hyphen is allowed in a bus name but not in an object path, so turning dots into slashes is
  // not enough for this identifier.
  const std::string odd = SingleInstancePlugin::bus_name_for("com.example-maker.my-app");
  EXPECT_TRUE(g_dbus_is_name(odd.c_str())) << odd;
  EXPECT_TRUE(g_variant_is_object_path(SingleInstancePlugin::object_path_for("com.example-maker.my-app").c_str()));
}

}  // namespace
}  // namespace velorn::framework
