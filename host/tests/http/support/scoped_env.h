/*
 * Stores the value a variable had before its first change, and the destructor writes it back or
 * unsets the name if there was none. The environment belongs to the whole process, so other code
 * sees the changes until then.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace velorn::testing {

// Sets and unsets environment variables for one test and puts every one back afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    // A later save of the same name is ignored: after setting A to 1 and then to 2, the map still
    // holds what A was before both.
    if (saved_.count(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace velorn::testing
