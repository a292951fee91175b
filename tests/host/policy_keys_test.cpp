// The policy keys of the registry, on the window model's registry: the machine's key, then the user's,
// each value of its documented type, and the machine's word final.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "policies.h"
#include "support/temp_folder.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace {

using test_support::TempFolder;

// Registry strings are stored with their terminating null, so the copy takes one element more than
// size(): L"0" gives two wchar_t.
std::vector<std::uint8_t> Text(const std::wstring& text) {
  std::vector<std::uint8_t> bytes((text.size() + 1) * sizeof(wchar_t));
  std::memcpy(bytes.data(), text.c_str(), bytes.size());
  return bytes;
}

// The bytes keep the host's own order, the form in which a REG_DWORD is held.
std::vector<std::uint8_t> Number(DWORD number) {
  std::vector<std::uint8_t> bytes(sizeof(number));
  std::memcpy(bytes.data(), &number, sizeof(number));
  return bytes;
}

// One registry value to write. Type and bytes are independent, so a case can pair a policy's name
// with a type that the policy does not take.
struct Value {
  const wchar_t* key;  // under the policy key; empty for the key itself
  const wchar_t* name;
  DWORD type;
  std::vector<std::uint8_t> bytes;
};

const std::wstring kKey = policy::kKeyName;
const std::wstring kList = kKey + L"\\SignInOrigins";

// Both hives start out empty for each case. The environment is redirected before anything is
// written, and the machine's values are recorded as they are set so that they can be taken back
// one by one.
class PolicyKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    // The variable that %QT_TEST_FOLDER% names in the cases. It points to a folder that exists, so
    // an expanded value is accepted and the same text left unexpanded is not.
    setenv("QT_TEST_FOLDER", folder_.Path().c_str(), 1);
  }
  void TearDown() override {
    // Writing REG_NONE with no bytes takes a value back; without it a machine value would still
    // override the user's in whatever runs next.
    for (const auto& [key, name] : machine_) win32model::SetMachineValue(key, name, REG_NONE, {});
  }

  // An empty key means the policy key itself, and any other is appended after a backslash. The
  // ASSERT leaves only this function when it fails: the calling test goes on to its expectations.
  void Write(HKEY root, const Value& value) {
    const std::wstring key = std::wstring(value.key).empty() ? kKey : kKey + L"\\" + value.key;
    if (root == HKEY_LOCAL_MACHINE) {
      win32model::SetMachineValue(key, value.name, value.type, value.bytes);
      machine_.emplace_back(key, value.name);
    } else {
      ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), value.name, value.type, value.bytes.data(),
                                static_cast<DWORD>(value.bytes.size())),
                ERROR_SUCCESS);
    }
  }

  TempFolder config_;
  TempFolder folder_;
  std::vector<std::pair<std::wstring, std::wstring>> machine_;
};

// Each case writes both hives, then compares the combined result and the number of ignored values.
// In the case with a gap, entries 1, 2 and 4 exist: reading stops at the missing 3, so the fourth
// is neither returned nor counted as ignored. Accepted origins come back with their port and a
// final slash, hence ":443/" after an https address written without one.
TEST_F(PolicyKeysTest, TheMachineKeyThenTheUsersEachValueOfItsType) {
  const std::wstring folder = folder_.path().wstring();
  const struct {
    const char* what;
    std::vector<Value> machine;
    std::vector<Value> user;
    std::vector<std::wstring> origins;
    bool passwords;
    std::wstring download_directory;
    // How many report lines do not say that a policy is in force. Values that are not read at all,
    // such as a user's value behind a machine's, add nothing here.
    std::size_t ignored;
  } cases[] = {
      {"nothing set", {}, {}, {}, true, L"", 0},
      {"a list, in its numbers' order, up to the first one missing",
       {{L"SignInOrigins", L"1", REG_SZ, Text(L"https://login.example.com")},
        {L"SignInOrigins", L"2", REG_SZ, Text(L"http://localhost:8081")},
        {L"SignInOrigins", L"4", REG_SZ, Text(L"https://after-a-gap.example")}},
       {},
       {L"https://login.example.com:443/", L"http://localhost:8081/"},
       true,
       L"",
       0},
      {"list entries of another type or not origins",
       {{L"SignInOrigins", L"1", REG_DWORD, Number(1)},
        {L"SignInOrigins", L"2", REG_SZ, Text(L"http://login.example.com")},
        {L"SignInOrigins", L"3", REG_SZ, Text(L"https://ok.example")}},
       {},
       {L"https://ok.example:443/"},
       true,
       L"",
       2},
      {"passwords off", {{L"", L"PasswordManagerEnabled", REG_DWORD, Number(0)}}, {}, {}, false, L"", 0},
      {"passwords neither 0 nor 1", {{L"", L"PasswordManagerEnabled", REG_DWORD, Number(2)}}, {}, {}, true, L"", 1},
      {"passwords as text", {{L"", L"PasswordManagerEnabled", REG_SZ, Text(L"0")}}, {}, {}, true, L"", 1},
      {"passwords as bytes", {{L"", L"PasswordManagerEnabled", REG_BINARY, {0}}}, {}, {}, true, L"", 1},
      {"a folder expanded",
       {{L"", L"DownloadDirectory", REG_EXPAND_SZ, Text(L"%QT_TEST_FOLDER%")}},
       {},
       {},
       true,
       folder,
       0},
      {"a folder as written", {{L"", L"DownloadDirectory", REG_SZ, Text(folder)}}, {}, {}, true, folder, 0},
      {"a plain text is not expanded",
       {{L"", L"DownloadDirectory", REG_SZ, Text(L"%QT_TEST_FOLDER%")}},
       {},
       {},
       true,
       L"",
       1},
      {"a missing folder", {{L"", L"DownloadDirectory", REG_SZ, Text(folder + L"/absent")}}, {}, {}, true, L"", 1},
      {"a folder as a number", {{L"", L"DownloadDirectory", REG_DWORD, Number(0)}}, {}, {}, true, L"", 1},
      {"the user's key where the machine says nothing",
       {{L"", L"PasswordManagerEnabled", REG_DWORD, Number(1)}},
       {{L"", L"PasswordManagerEnabled", REG_DWORD, Number(0)},
        {L"SignInOrigins", L"1", REG_SZ, Text(L"https://user.example")}},
       {L"https://user.example:443/"},
       true,
       L"",
       0},
      {"a machine value, even malformed, leaves the user's unread",
       {{L"", L"PasswordManagerEnabled", REG_DWORD, Number(7)}, {L"SignInOrigins", L"1", REG_DWORD, Number(0)}},
       {{L"", L"PasswordManagerEnabled", REG_DWORD, Number(0)},
        {L"SignInOrigins", L"1", REG_SZ, Text(L"https://user.example")}},
       {},
       true,
       L"",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the user's values left by the previous case, before the new ones are written.
    std::filesystem::remove_all(config_.path() / "quenlore-tesse");
    for (const Value& value : c.machine) Write(HKEY_LOCAL_MACHINE, value);
    for (const Value& value : c.user) Write(HKEY_CURRENT_USER, value);
    policy::Lines lines;
    // ReadKeys finishes before Combine is entered, so both report into the same lines, the reading
    // first.
    const Policies policies = policy::Combine(policy::ReadKeys(lines), lines);
    EXPECT_EQ(policies.sign_in_origins, c.origins);
    EXPECT_EQ(policies.password_manager_enabled, c.passwords);
    EXPECT_EQ(policies.download_directory, c.download_directory);
    // A line without " en vigueur" reports a refused value. In the last case the machine's 7 and
    // its numeric list entry give one such line each, so 2, and the user's valid values behind
    // them give none.
    const auto ignored = std::ranges::count_if(
        lines, [](const std::string& line) { return line.find(" en vigueur") == std::string::npos; });
    EXPECT_EQ(static_cast<std::size_t>(ignored), c.ignored) << testing::PrintToString(lines);
    // Called by hand because the framework runs it only once, after the whole loop. Clearing the
    // list then leaves that last call nothing to do.
    TearDown();
    machine_.clear();
  }
}

}  // namespace
