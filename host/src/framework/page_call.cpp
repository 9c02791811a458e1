#include "framework/page_call.h"

#include <sodium.h>

namespace velorn::framework {

Expected<PageCall> read_page_call(std::string_view json_text, std::string_view frame_key) {
  Json parsed;
  try {
    parsed = Json::parse(json_text);
  } catch (const Json::parse_error& e) {
    // The page's strings are UTF-16: half of a surrogate pair on its own survives JSON.stringify as
    // an escape but is no Unicode text, and no command could take it.
    if (std::string_view(e.what()).find("surrogate") != std::string_view::npos) {
      return Failure{"A call holds a lone surrogate (half of a UTF-16 pair), which is not valid Unicode text"};
    }
    return Failure{"A call could not be read as JSON"};
  }
  auto key = parsed.is_object() ? parsed.find("key") : parsed.end();
  if (frame_key.empty() || key == parsed.end() || !key->is_string() || key->get_ref<const std::string&>().size() != frame_key.size() ||
      sodium_memcmp(key->get_ref<const std::string&>().data(), frame_key.data(), frame_key.size()) != 0) {
    return Failure{"Calls are accepted only from the application's main frame"};
  }
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    return Failure{"A call names its command as a string"};
  }
  Json args = parsed.value("args", Json::object());
  if (!args.is_object()) return Failure{"A call passes its arguments as one object"};
  return PageCall{parsed["command"].get<std::string>(), std::move(args)};
}

}  // namespace velorn::framework
