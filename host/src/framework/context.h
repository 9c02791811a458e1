#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/acl.h"
#include "framework/assets.h"
#include "framework/json.h"

namespace velorn::framework {

struct WindowConfig {
  std::string label;
  std::string url;  // page path inside the embedded front end
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool drag_drop = true;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Everything the framework knows about the application, fixed when the program is built.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-DNS; names the XDG directories, bus name and credential service
  std::string description;
  std::string package_name;
  std::string api_origin;
  // The custom scheme and host that serve the embedded front end; the page's origin is
  // scheme + "://" + host.
  std::string scheme;
  std::string scheme_host;
  std::string content_security_policy;
  Json plugins;  // plugin settings by plugin name
  std::vector<WindowConfig> windows;
  WindowIcon icon;
  Acl acl;
  AssetTable assets;

  std::string page_origin() const { return scheme + "://" + scheme_host; }
};

}  // namespace velorn::framework
