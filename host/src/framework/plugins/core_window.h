#pragma once

#include "framework/plugin.h"

namespace velorn::framework {

// Window operations the page may use: showing and focusing its window, and queries of its state.
class WindowPlugin : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
