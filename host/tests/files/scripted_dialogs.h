/*
 * Provides file dialogs that answer at once with a preset choice and keep a record of the
 * requests. The test thread sets the choice and reads the record while commands open dialogs on
 * the main thread, so one mutex guards both.
 */
#pragma once

#include <mutex>
#include <vector>

#include "files/file_dialogs.h"
#include "framework/runtime.h"

namespace velorn::testing {

// Answers the file dialogs as a user would, with a choice set by the test, and records how each
// dialog was asked for.
class ScriptedDialogs final : public files::FileDialogs {
 public:
  struct Shown {
    bool save = false;
    files::SaveDialogRequest request;
    bool on_main_thread = false;
    framework::Window* parent = nullptr;
  };

  // Stays in force for later dialogs until it is set again.
  void answer(files::DialogChoice choice) {
    std::lock_guard lock(mutex_);
    choice_ = std::move(choice);
  }
  // Returns a copy, so the caller can go through it while further dialogs are recorded.
  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  files::DialogChoice choose_save_path(const files::SaveDialogRequest& request, framework::Window* parent) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({true, request, framework::on_main_thread(), parent});
    return choice_;
  }
  files::DialogChoice choose_file_to_open(framework::Window* parent) override {
    std::lock_guard lock(mutex_);
    // Opening has no request, so that field keeps its defaults.
    shown_.push_back({false, {}, framework::on_main_thread(), parent});
    return choice_;
  }

 private:
  mutable std::mutex mutex_;
  files::DialogChoice choice_;
  std::vector<Shown> shown_;
};

inline files::DialogChoice chose(std::filesystem::path path) {
  return Expected<std::filesystem::path>(std::move(path));
}
inline files::DialogChoice cancelled() { return std::nullopt; }

}  // namespace velorn::testing
