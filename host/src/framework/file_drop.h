#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"

namespace velorn::framework {

// WebKitGTK's GTK 3 drop target receives the URI list of files dragged from another application but
// hands the page neither the files nor the list, so a page could never read a dropped file. The host
// takes the list itself and delivers what was dropped to the page as this event.
inline constexpr std::string_view kFilesDroppedEvent = "drag-drop://files";

// The largest dropped file whose contents are handed to the page; larger ones arrive with their size only.
inline constexpr std::uint64_t kDroppedFileMaxBytes = 52'428'800;
// The most one drop reads in all, whatever its number of files; the files that would pass it are left out.
inline constexpr std::uint64_t kDropMaxTotalBytes = 104'857'600;

struct DroppedFile {
  std::string name;                 // final path component, as UTF-8 (invalid bytes replaced)
  std::uint64_t size = 0;           // bytes on disk
  std::optional<std::string> text;  // contents as UTF-8 (invalid bytes replaced); none when not read
  bool left_out = false;            // not read: with the files read before it, the drop would pass its total
};

// The local paths among `uris` that name regular files (symbolic links followed). Anything else (other
// schemes, file URIs of another host, directories, devices, pipes, missing files) is left out, so the
// host never reads more than a user could have meant to hand over.
std::vector<std::string> local_regular_files(const std::vector<std::string>& uris);

// Reads each file of `paths`, in order; contents of more than `max_bytes` bytes are not read, and a
// file that would take the bytes read past `max_total_bytes` is left out unread (a later, smaller
// file may still fit).
std::vector<DroppedFile> read_dropped_files(const std::vector<std::string>& paths, std::uint64_t max_bytes,
                                            std::uint64_t max_total_bytes);

// The event's payload: one { name, size, text, leftOut } per file, text null when it was not read.
Json dropped_files_json(const std::vector<DroppedFile>& files);

// Calls `on_drop` on the main thread, at every drop on `view`, with the local regular files it carried
// (possibly none). The web view still gets the drop and shows it to the page as usual.
void take_file_drops(WebKitWebView* view, std::function<void(std::vector<std::string> paths)> on_drop);

}  // namespace velorn::framework
