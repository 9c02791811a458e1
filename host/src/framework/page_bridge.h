#pragma once

#include <string>
#include <string_view>

#include "framework/json.h"

namespace velorn::framework {

// Name of the script-message handler through which the page's calls reach the host.
inline constexpr std::string_view kBridgeHandlerName = "velornIpc";

// The script injected before the page's own scripts of the main frame: window.__VELORN_IPC__ with
// invoke and listen, whose calls carry `frame_key`.
std::string page_bridge_script(std::string_view frame_key);

// A new secret for the bridge of one window's main frame: 64 hexadecimal digits from the system's
// random source.
std::string new_frame_key();

// A script that delivers `payload` to the page's listeners of `event`.
std::string event_delivery_script(std::string_view event, const Json& payload);

}  // namespace velorn::framework
