#pragma once

#include <string>

#include "framework/plugin.h"

namespace velorn::framework {

// Opens URLs in the desktop's default browser, within the permission table's URL scope, and turns
// link clicks that would leave the page into such requests.
class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
