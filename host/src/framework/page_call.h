#pragma once

#include <string>
#include <string_view>

#include "framework/expected.h"
#include "framework/json.h"

namespace velorn::framework {

// One call as the page's bridge sends it: {"command": <string>, "args": <object, may be absent>,
// "key": <the main frame's key>}.
struct PageCall {
  std::string command;
  Json args;  // always an object
};

// Reads the JSON text of a call, which must carry `frame_key`: only the bridge of the app's main frame
// holds it. The failure is the sentence the page's call is rejected with.
Expected<PageCall> read_page_call(std::string_view json_text, std::string_view frame_key);

}  // namespace velorn::framework
