// What the host tests share: a private folder per test for the registry, the window model reset to
// virtual time, and the registry values the host reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace host_test {

constexpr win32model::Micros kMs = 1000;

using test_support::TempFolder;

// The folder of this test process, under which its runtime folder (mutexes, instance sockets) and the
// per-test registries live, so that parallel test runs never meet.
const std::filesystem::path& ProcessFolder();

// The window model in virtual time and an empty registry of this test's own.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::optional<TempFolder> config_;
};

void WriteThemeSetting(DWORD apps_use_light_theme);
void WriteSavedPlacement(DWORD type, const std::vector<BYTE>& bytes);
std::optional<std::vector<BYTE>> ReadSavedPlacement();

}  // namespace host_test
