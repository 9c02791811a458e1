#include "lib/app_info.h"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace velorn::lib {

namespace {
constexpr const char* kFallbackDeviceName = "Desktop";
constexpr size_t kMaxDeviceNameChars = 80;
}  // namespace

std::string device_name_from(std::string_view bytes) {
  if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return kFallbackDeviceName;
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  const char* cut = begin;
  for (size_t chars = 0; cut < end && chars < kMaxDeviceNameChars; ++chars) cut = g_utf8_next_char(cut);
  return std::string(begin, cut);
}

std::string device_name() {
  const long limit = sysconf(_SC_HOST_NAME_MAX);
  const size_t size = limit < 256 ? 256 : static_cast<size_t>(limit) + 1;
  std::vector<char> buffer(size, '\0');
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
