/*
 * Builds the JSON answer describing the app, and derives the device name from the host name with a
 * fixed fallback.
 */
#include "lib/app_info.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "text/utf8.h"

namespace velorn::lib {

namespace {
constexpr const char* kFallbackDeviceName = "Desktop";
constexpr size_t kMaxDeviceNameChars = 80;
}  // namespace

std::string device_name_from(std::string_view bytes) {
  // An invalid name is replaced as a whole, not repaired.
  if (!text::is_valid_utf8(bytes)) return kFallbackDeviceName;
  return std::string(text::first_code_points(bytes, kMaxDeviceNameChars));
}

std::string device_name() {
  const long limit = sysconf(_SC_HOST_NAME_MAX);
  // sysconf gives -1 when there is no fixed limit, and the minimum of 256 covers that too.
  const size_t size = limit < 256 ? 256 : static_cast<size_t>(limit) + 1;
  std::vector<char> buffer(size, '\0');
  // Offering one byte less leaves the final zero in place, even if a truncated name comes back
  // without a terminator.
  if (gethostname(buffer.data(), size - 1) != 0) return kFallbackDeviceName;
  size_t length = 0;
  while (length < size && buffer[length] != '\0') ++length;
  return device_name_from(std::string_view(buffer.data(), length));
}

Json app_info(const std::string& version, const std::string& device_name, bool updates_enabled) {
  Json info = Json::object();
  info["version"] = version;
  info["platform"] = "linux";
  info["deviceName"] = device_name;
  info["updatesEnabled"] = updates_enabled;
  return info;
}

}  // namespace velorn::lib
