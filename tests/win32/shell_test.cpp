// Known folders and opening addresses with the desktop's opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "services_support.h"
#include "win32/api.h"

namespace {

using servicestest::ReadFile;
using servicestest::ScopedEnv;
using servicestest::TempFolder;

std::wstring KnownFolder(HRESULT expected = S_OK) {
  // The start value is neither null nor a usable pointer, so a null afterwards shows that the call
  // itself stored it.
  PWSTR path = reinterpret_cast<PWSTR>(1);
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), expected);
  if (path == nullptr) return L"<null>";
  std::wstring result = path;
  // The caller owns the returned string, so it is copied and then released with CoTaskMemFree.
  CoTaskMemFree(path);
  return result;
}

// Only an absolute XDG_DATA_HOME counts, and its trailing slashes are dropped: "/data/home//"
// gives "/data/home". A relative, empty or unset value falls back to .local/share under HOME.
TEST(SHGetKnownFolderPath, LocalAppDataFollowsXdgDataHome) {
  ScopedEnv home("HOME", "/home/someone");
  struct Case {
    std::optional<std::string> data_home;
    std::wstring expected;
  };
  const Case cases[] = {
      {"/data/home", L"/data/home"},
      {"/data/home//", L"/data/home"},
      {"relative/is/ignored", L"/home/someone/.local/share"},
      {"", L"/home/someone/.local/share"},
      {std::nullopt, L"/home/someone/.local/share"},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so the variable is put back before the next case sets it.
    ScopedEnv data("XDG_DATA_HOME", c.data_home);
    EXPECT_EQ(KnownFolder(), c.expected) << c.data_home.value_or("(unset)");
  }
}

TEST(SHGetKnownFolderPath, UnknownFolderIsRefusedWithNullPath) {
  const KNOWNFOLDERID other = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
  PWSTR path = reinterpret_cast<PWSTR>(1);
  EXPECT_EQ(SHGetKnownFolderPath(other, 0, nullptr, &path), E_INVALIDARG);
  EXPECT_EQ(path, nullptr);
}

// An opener that records how many arguments it got, the first one, its process id and its open
// files, then exits.
class ShellExecuteTest : public ::testing::Test {
 protected:
  // The script writes its record under a temporary name and then renames it, so a waiting test
  // never reads half a record. The descriptor list is written earlier and is complete once the
  // record exists. No newline follows the address, so it can be compared up to the end of the
  // file.
  void SetUp() override {
    servicestest::WriteFile(Opener(),
                            "#!/bin/sh\n"
                            "dir=$(dirname \"$0\")\n"
                            "ls -l /proc/$$/fd > \"$dir/fds\"\n"
                            "printf '%s\\n%s\\n%s' \"$$\" \"$#\" \"$1\" > \"$dir/record.tmp\"\n"
                            "mv \"$dir/record.tmp\" \"$dir/record\"\n");
    ASSERT_EQ(chmod(Opener().c_str(), 0755), 0);
  }
  std::string Opener() const { return folder_.Path() + "/opener"; }
  std::string Record() const { return folder_.Path() + "/record"; }

  // The opener's record: pid, argument count, first argument.
  std::optional<std::string> WaitForRecord() {
    if (!servicestest::WaitUntil([&] { return access(Record().c_str(), F_OK) == 0; })) return std::nullopt;
    return ReadFile(Record());
  }

  // Must be declared before opener_, whose initializer uses this path. Destruction runs the other
  // way round, so the variable is restored before the folder goes.
  TempFolder folder_;
  ScopedEnv opener_{"QUENLORE_OPENER", Opener()};
};

// The address is full of characters that a shell would act on. Had it passed through one, it could
// have been split into several arguments, or the embedded commands could have created the
// `touched` file.
TEST_F(ShellExecuteTest, HandsTheAddressOverAsOneUntouchedArgument) {
  const std::string touched = folder_.Path() + "/touched";
  const std::string address =
      "https://example.org/a b?q=\"x\";'y'&z=$(touch " + touched + ")`touch " + touched + "`\nsecond line";
  // Widening byte by byte gives the right text for ASCII only.
  const std::wstring wide(address.begin(), address.end());
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success by a value above 32 and errors by smaller ones.
  EXPECT_GT(result, 32);

  const auto record = WaitForRecord();
  ASSERT_TRUE(record.has_value());
  // Only the first two line breaks separate fields; the address has one of its own, which belongs
  // to the third field.
  const auto first_break = record->find('\n');
  const auto second_break = record->find('\n', first_break + 1);
  EXPECT_EQ(record->substr(first_break + 1, second_break - first_break - 1), "1");
  EXPECT_EQ(record->substr(second_break + 1), address);
  EXPECT_NE(access(touched.c_str(), F_OK), 0);

  // Not left behind as a zombie: once reaped, its process is gone.
  const std::string pid = record->substr(0, first_break);
  // A zombie still has its /proc entry, so the entry vanishes only after the process has been
  // reaped.
  EXPECT_TRUE(servicestest::WaitUntil([&] { return access(("/proc/" + pid).c_str(), F_OK) != 0; }));
}

TEST_F(ShellExecuteTest, OpenerInheritsNoLockOfThisProcess) {
  TempFolder runtime;
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.Path());
  // Stays open across the launch, so a descriptor that leaked into the opener would appear in the
  // listing it writes.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\QuenloreTesse");
  ASSERT_NE(mutex, nullptr);
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, L"https://example.org", nullptr, nullptr, 0)),
            32);
  ASSERT_TRUE(WaitForRecord().has_value());
  EXPECT_EQ(ReadFile(folder_.Path() + "/fds").find("mutex-"), std::string::npos);
  CloseHandle(mutex);
}

TEST_F(ShellExecuteTest, FailsForOtherVerbsAndMissingOpeners) {
  EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"edit", L"https://example.org", nullptr, nullptr, 0)),
            32);
  EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", nullptr, nullptr, nullptr, 0)), 32);
  // Covers the fixture's variable until the end of the test, so this last call fails because of
  // the opener and not the verb.
  ScopedEnv missing("QUENLORE_OPENER", folder_.Path() + "/missing");
  EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", L"https://example.org", nullptr, nullptr, 0)),
            32);
}

}  // namespace
