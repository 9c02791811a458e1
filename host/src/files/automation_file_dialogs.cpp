#include "files/automation_file_dialogs.h"

#include <utility>

namespace velorn::files {

namespace {

class AutomationFileDialogs final : public FileDialogs {
 public:
  AutomationFileDialogs(std::unique_ptr<FileDialogs> fallback, std::filesystem::path save_dir)
      : fallback_(std::move(fallback)), save_dir_(std::move(save_dir)) {}

  DialogChoice choose_save_path(const SaveDialogRequest& request, framework::Window* /*parent*/) override {
    // The suggested name is already a bare file name; taking its last part keeps the answer inside the directory.
    return Expected<std::filesystem::path>(save_dir_ / std::filesystem::path(request.suggested_name).filename());
  }

  DialogChoice choose_file_to_open(framework::Window* parent) override { return fallback_->choose_file_to_open(parent); }

 private:
  std::unique_ptr<FileDialogs> fallback_;
  std::filesystem::path save_dir_;
};

}  // namespace

std::unique_ptr<FileDialogs> make_automation_file_dialogs(std::unique_ptr<FileDialogs> fallback,
                                                          std::filesystem::path save_dir) {
  return std::make_unique<AutomationFileDialogs>(std::move(fallback), std::move(save_dir));
}

}  // namespace velorn::files
