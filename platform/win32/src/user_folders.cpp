/*
 * Finds the user's configuration, data and runtime folders from environment variables, with the
 * home folder or /tmp as the fallback. Every variable goes through one filter that accepts
 * absolute paths only. The first two folders are returned without a check that they exist, while
 * the runtime folder must pass an ownership and mode check. Each call reads the environment
 * afresh.
 */
#include "user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace win32services {
namespace {

std::optional<std::string> AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails too, because its first character is the terminator.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> Home() {
  if (auto home = AbsoluteVariable("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry gives 0 with a null result, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
      result->pw_dir == nullptr || result->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::string(result->pw_dir);
}

std::optional<std::string> XdgFolder(const char* variable, const char* under_home) {
  if (auto folder = AbsoluteVariable(variable)) return folder;
  const auto home = Home();
  if (!home) return std::nullopt;
  return *home + under_home;
}

// Ours, a real folder (not a link to one), and closed to everyone else.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::optional<std::string> DataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::optional<std::string> RuntimeFolder() {
  if (auto runtime = AbsoluteVariable("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(*runtime)) return runtime;
  const std::string fallback = "/tmp/quenlore-" + std::to_string(getuid());
  mkdir(fallback.c_str(), 0700);  // may exist already; the check below decides
  if (!IsPrivateFolder(fallback)) return std::nullopt;
  return fallback;
}

}  // namespace win32services
