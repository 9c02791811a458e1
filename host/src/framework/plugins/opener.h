#pragma once

#include <string>

#include "framework/acl.h"
#include "framework/outcome.h"
#include "framework/plugin.h"

namespace velorn::framework {

// Opens `url` in the desktop's default browser when the permission table's URL scope allows it;
// answers null, or the reason it was not opened.
Outcome open_url_in_browser(const Acl& acl, const std::string& url);

// Opens URLs in the desktop's default browser, within the permission table's URL scope, and turns
// link clicks that would leave the page into such requests.
class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
