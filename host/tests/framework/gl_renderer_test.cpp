/*
 * Tests how gl_renderer_is_software decides from two inputs, the render nodes in a device folder
 * and the LIBGL_ALWAYS_SOFTWARE variable. The fixture supplies a temporary folder in place of the
 * real one and clears the variable, since an inherited value could decide the result.
 */
#include "framework/gl_renderer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velorn::framework {
namespace {

namespace fs = std::filesystem;

class GlRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Copied before the unsetenv, which may invalidate the pointer getenv returned. An empty
    // optional means the variable was not set, so TearDown removes it instead of setting it to
    // empty text.
    if (saved) saved_ = saved;
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    dir_ = fs::temp_directory_path() / ("velorn-dri-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (saved_) setenv("LIBGL_ALWAYS_SOFTWARE", saved_->c_str(), 1);
    else unsetenv("LIBGL_ALWAYS_SOFTWARE");
  }
  fs::path with_nodes(const std::vector<std::string>& names) {
    // Ordinary files with one zero byte, so the cases differ only in the names.
    for (const auto& name : names) std::ofstream(dir_ / name).put('\0');
    return dir_;
  }

  fs::path dir_;
  std::optional<std::string> saved_;
};

TEST_F(GlRendererTest, IsSoftwareWithoutAGpuRenderNode) {
  struct Case {
    std::vector<std::string> nodes;
    bool software;
  };
  const Case cases[] = {
      {{}, true},
      {{"card0"}, true},
      {{"card0", "renderD128"}, false},
      {{"renderD129"}, false},
  };
  for (const auto& c : cases) {
    // Without this, renderD128 from one case would still be there in the next.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    EXPECT_EQ(gl_renderer_is_software(with_nodes(c.nodes)), c.software) << c.nodes.size() << " nodes";
  }
}

TEST_F(GlRendererTest, IsSoftwareWhenTheDeviceFolderIsMissing) {
  EXPECT_TRUE(gl_renderer_is_software(dir_ / "absent"));
}

TEST_F(GlRendererTest, FollowsMesasSwitchForSoftwareRendering) {
  // With this node present the answer is false by default, so a true below can come only from the
  // variable.
  const fs::path gpu = with_nodes({"renderD128"});
  struct Case {
    const char* value;
    bool software;
  };
  for (const Case& c : {Case{"1", true}, Case{"true", true}, Case{"0", false}, Case{"false", false}, Case{"", false}}) {
    setenv("LIBGL_ALWAYS_SOFTWARE", c.value, 1);
    EXPECT_EQ(gl_renderer_is_software(gpu), c.software) << '"' << c.value << '"';
  }
}

}  // namespace
}  // namespace velorn::framework
