// The user's folders on Linux where the per-user services keep their files.
#pragma once

#include <optional>
#include <string>

namespace win32services {

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::optional<std::string> ConfigHome();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::optional<std::string> DataHome();
// A folder only this user can enter, shared by all processes of the user's session:
// $XDG_RUNTIME_DIR when usable, else /tmp/quenlore-<uid> (created 0700, checked to be ours).
std::optional<std::string> RuntimeFolder();

}  // namespace win32services
