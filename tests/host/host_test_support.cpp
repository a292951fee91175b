/*
 * Gives the host tests an environment of their own in two layers. A static object points the
 * runtime and configuration folders into a temporary folder before main, then each test's SetUp
 * moves the configuration folder to a fresh one and resets the window model. The registry helpers
 * write the values the host reads and read back what it saved.
 */
#include "host_test_support.h"

#include <stdlib.h>

namespace host_test {
namespace {

constexpr const wchar_t* kPlacementKey = L"Software\\Quenlore Tesse";
constexpr const wchar_t* kPlacementValue = L"Fenetre";

// Set before main, before anything of the window model or the services has looked at the environment.
struct ProcessEnvironment {
  ProcessEnvironment() {
    std::filesystem::create_directory(folder.path() / "run");
    // The mode is set explicitly because create_directory leaves it to the umask, and a runtime
    // folder must be open to its owner alone.
    std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    // The programs these tests start stay off any display.
    setenv("QUENLORE_HEADLESS", "1", 1);
  }
  TempFolder folder;
};

ProcessEnvironment process_environment;

}  // namespace

const std::filesystem::path& ProcessFolder() { return process_environment.folder.path(); }

void HostTest::SetUp() {
  config_.emplace();
  // The variable must name the new folder before the model is reset and the test body touches the
  // registry.
  setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
  win32model::Reset();
  win32model::UseVirtualTime(0);
}

void HostTest::TearDown() {
  // The model is reset while the test's folder still exists.
  win32model::Reset();
  config_.reset();
}

void WriteThemeSetting(DWORD apps_use_light_theme) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                            L"AppsUseLightTheme", REG_DWORD, &apps_use_light_theme, sizeof(apps_use_light_theme)),
            static_cast<LSTATUS>(ERROR_SUCCESS));
}

void WriteSavedPlacement(DWORD type, const std::vector<BYTE>& bytes) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, type, bytes.data(),
                            static_cast<DWORD>(bytes.size())),
            static_cast<LSTATUS>(ERROR_SUCCESS));
}

// Asks for the size first, then for the bytes. The type filter makes a value that is not
// REG_BINARY read as nothing, just like an absent one.
std::optional<std::vector<BYTE>> ReadSavedPlacement() {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> bytes(size);
  if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, RRF_RT_REG_BINARY, nullptr, bytes.data(),
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace host_test
