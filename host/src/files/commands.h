#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/approved_uploads.h"
#include "files/file_dialogs.h"
#include "framework/app.h"
#include "framework/responder.h"

namespace velorn::files {

// Largest file the save commands write, and the longest base64 text that can decode to it (plus the
// few characters of slack that padding allows).
inline constexpr std::size_t kMaxSavedFileBytes = 62'914'560;
inline constexpr std::size_t kMaxBase64Chars = 83'886'087;

// Each command returns at once and answers through `responder` from the blocking pool; dialogs run
// on the main thread.
void pick_file(framework::App& app, FileDialogs& dialogs, std::shared_ptr<ApprovedUploads> uploads,
               framework::Responder responder);
void files_exist(framework::App& app, std::shared_ptr<ApprovedUploads> uploads, std::vector<std::string> paths,
                 framework::Responder responder);
void save_text_file(framework::App& app, FileDialogs& dialogs, std::string default_name, std::string contents,
                    framework::Responder responder);
void save_bytes_file(framework::App& app, FileDialogs& dialogs, std::string default_name, std::string base64,
                     framework::Responder responder);

}  // namespace velorn::files
