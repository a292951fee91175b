// Files a page offers to download go to the user's download folder, as a browser's would, and the
// desktop tells the user where each went, or that it failed.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace webkit_runtime {

// The user's download folder (XDG's, else ~/Downloads), created if missing.
std::string DownloadFolder();
// Saves every download of `context` in its download folder under the name the server suggests, made safe
// for a file name, never overwriting a file already there.
void SaveDownloadsInDownloadFolder(WebKitWebContext* context);
// The folder the downloads of `context` go to: the one set for it, else DownloadFolder().
std::string DownloadFolderOf(WebKitWebContext* context);
// From the next download on; `folder` is absolute.
void SetDownloadFolder(WebKitWebContext* context, const std::string& folder);

}  // namespace webkit_runtime
