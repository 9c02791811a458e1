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
// A picked file is approved for the row `row_id` only (see ApprovedUploads).
void pick_file(framework::App& app, FileDialogs& dialogs, std::shared_ptr<ApprovedUploads> uploads, std::string row_id,
               framework::Responder responder);
// True for each path that names a regular file and was picked for the row at the same place in `row_ids`
// (as long as `paths`).
void files_exist(framework::App& app, std::shared_ptr<ApprovedUploads> uploads, std::vector<std::string> paths,
                 std::vector<std::string> row_ids, framework::Responder responder);
void carry_file_approvals(framework::App& app, std::shared_ptr<ApprovedUploads> uploads,
                          std::vector<CarriedApproval> carried, framework::Responder responder);
void save_text_file(framework::App& app, FileDialogs& dialogs, std::string default_name, std::string contents,
                    framework::Responder responder);
void save_bytes_file(framework::App& app, FileDialogs& dialogs, std::string default_name, std::string base64,
                     framework::Responder responder);

}  // namespace velorn::files
