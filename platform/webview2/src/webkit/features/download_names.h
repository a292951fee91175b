// How a file name a server suggests becomes a file in the download folder (downloads.cpp).
#pragma once

#include <string>
#include <string_view>

namespace webkit_runtime {

// The last path element of `suggested`, without control characters or leading dots, never empty,
// short enough for any file system.
std::string SafeDownloadName(std::string_view suggested);
// `name` for copy 0, then "stem (copy).ext".
std::string NumberedDownloadName(const std::string& name, int copy);

}  // namespace webkit_runtime
