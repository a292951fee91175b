// The current user's registry, kept in one file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "services_support.h"
#include "win32/api.h"
#include "win32/model.h"

namespace {

using servicestest::ReadFile;
using servicestest::TempFolder;
using servicestest::WriteFile;

// Most tests store under this key, and GetDword reads from it unless told otherwise.
constexpr const wchar_t* kKey = L"Software\\Quenlore\\Tesse";

class RegistryTest : public ::testing::Test {
 protected:
  // Both paths come from config_, not from the environment. A test that points XDG_CONFIG_HOME
  // elsewhere must build its own paths.
  std::string Folder() const { return config_.Path() + "/quenlore-tesse"; }
  std::string File() const { return Folder() + "/registry"; }

  LSTATUS SetDword(const wchar_t* name, DWORD value) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_DWORD, &value, sizeof value);
  }
  // Every failure becomes nullopt, whether the value is missing, has another type or sits in a
  // damaged file. Tests that care which one it was call RegGetValueW themselves.
  std::optional<DWORD> GetDword(const wchar_t* name, const wchar_t* key = kKey) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return value;
  }

  // The files of the folder whose names begin with `prefix`.
  std::set<std::string> FilesStartingWith(const std::string& prefix) const {
    // The folder must exist, since the iterator throws otherwise: call this after a successful
    // save or after making the folder.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) names.insert(name);
    }
    return names;
  }

  // Declared before env_, which needs its path while it is being initialized.
  TempFolder config_;
  servicestest::ScopedEnv env_{"XDG_CONFIG_HOME", config_.Path()};
};

std::size_t LineCount(const std::string& text) {
  // Only finished lines count; text after the last newline does not.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

WINDOWPLACEMENT SamplePlacement() {
  // Fields not set below are zero, so the whole structure can be compared byte by byte after a
  // round trip.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  placement.showCmd = SW_SHOWMAXIMIZED;
  placement.rcNormalPosition = {10, 20, 810, 620};
  return placement;
}

TEST_F(RegistryTest, RoundTripsDwordAndBinaryValues) {
  ASSERT_EQ(SetDword(L"Theme", 2), ERROR_SUCCESS);
  const WINDOWPLACEMENT placement = SamplePlacement();
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Placement", REG_BINARY, &placement, sizeof placement),
            ERROR_SUCCESS);

  EXPECT_EQ(GetDword(L"Theme"), 2u);
  WINDOWPLACEMENT read{};
  // The size goes in as the buffer's capacity and comes back as the number of bytes read, so it
  // has to be set again before each call.
  DWORD type = REG_NONE, size = sizeof read;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Placement", RRF_RT_REG_BINARY, &type, &read, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  // Three 4-byte fields, two points of 8 bytes and a rectangle of 16: 12 + 16 + 16 = 44.
  EXPECT_EQ(size, 44u);
  EXPECT_EQ(std::memcmp(&read, &placement, sizeof read), 0);

  // Overwriting keeps one value, with the new type and data.
  ASSERT_EQ(SetDword(L"Theme", 0), ERROR_SUCCESS);
  // A stored zero differs from a missing value, which would be nullopt.
  EXPECT_EQ(GetDword(L"Theme"), 0u);
}

TEST_F(RegistryTest, NamesCompareWithoutCase) {
  ASSERT_EQ(SetDword(L"Theme", 7), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(L"THEME", L"software\\QUENLORE\\tesse"), 7u);
  // The bytes are a little-endian 9. Reading it back under the first spelling shows that the write
  // replaced the old value and did not add a second one beside it.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\quenlore\\TESSE", L"theme", REG_DWORD,
                            std::vector<BYTE>{9, 0, 0, 0}.data(), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(GetDword(L"Theme"), 9u);
}

TEST_F(RegistryTest, TypeRestrictionsAndSizesFollowWindows) {
  ASSERT_EQ(SetDword(L"Theme", 2), ERROR_SUCCESS);
  DWORD type = REG_NONE, size = 0;
  DWORD value = 0;

  // Size only.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Theme", RRF_RT_REG_DWORD, &type, nullptr, &size), ERROR_SUCCESS);
  // With no buffer the call succeeds and reports the size, even though the size passed in was 0.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_DWORD);
  // Too small: the needed size comes back.
  size = 2;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Theme", RRF_RT_REG_DWORD, nullptr, &value, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // Any of several types.
  size = sizeof value;
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, kKey, L"Theme", RRF_RT_REG_BINARY | RRF_RT_REG_DWORD, nullptr, &value, &size),
      ERROR_SUCCESS);

  struct Refusal {
    const char* name;
    const wchar_t* key;
    const wchar_t* value;
    DWORD flags;
    LSTATUS status;
  };
  // A value of the wrong type is reported differently from one that is absent, and a missing key
  // gives the same answer as a missing value. Asking for no type at all is refused even though the
  // value exists.
  const Refusal refusals[] = {
      {"other type", kKey, L"Theme", RRF_RT_REG_BINARY, ERROR_UNSUPPORTED_TYPE},
      {"string asked", kKey, L"Theme", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE},
      {"no type", kKey, L"Theme", 0, ERROR_INVALID_PARAMETER},
      {"missing value", kKey, L"Other", RRF_RT_REG_DWORD, ERROR_FILE_NOT_FOUND},
      {"missing key", L"Software\\Other", L"Theme", RRF_RT_REG_DWORD, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& refusal : refusals) {
    // Reset each time because the call may write to it, and one case must not shrink or grow the
    // buffer claimed by the next.
    size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, refusal.key, refusal.value, refusal.flags, nullptr, &value, &size),
              refusal.status)
        << refusal.name;
  }
  // A root other than the current user is refused for reading and for writing alike.
  EXPECT_EQ(RegGetValueW(reinterpret_cast<HKEY>(1), kKey, L"Theme", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetKeyValueW(reinterpret_cast<HKEY>(1), kKey, L"Theme", REG_DWORD, &value, 4), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, StringsComeBackTerminated) {
  const wchar_t text[] = {L'a', L'b'};  // stored without a terminator
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Name", REG_SZ, text, sizeof text), ERROR_SUCCESS);
  wchar_t read[8] = {L'?', L'?', L'?', L'?'};
  DWORD size = sizeof read;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Name", RRF_RT_REG_SZ, nullptr, read, &size), ERROR_SUCCESS);
  // Two stored characters plus the terminator added on reading.
  EXPECT_EQ(size, 3 * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(read), L"ab");
}

TEST_F(RegistryTest, AValueWrittenByAnotherProcessIsReadHere) {
  // The child shares no memory with this process after it starts, so the value can only arrive
  // through the file.
  ASSERT_EQ(servicestest::RunInChild([this] { return SetDword(L"FromChild", 41) == ERROR_SUCCESS ? 0 : 1; }), 0);
  EXPECT_EQ(GetDword(L"FromChild"), 41u);
  // And the other way: writing here keeps what the other process wrote.
  ASSERT_EQ(SetDword(L"FromParent", 42), ERROR_SUCCESS);
  // A fresh process sees only what the file holds. If the save above had written just its own
  // value, FromChild would be gone here.
  EXPECT_EQ(servicestest::RunInChild(
                [this] { return GetDword(L"FromChild") == 41u && GetDword(L"FromParent") == 42u ? 0 : 1; }),
            0);
}

TEST_F(RegistryTest, ADamagedFileReadsAsEmptyAndIsKeptAsideBeforeANewOneIsWritten) {
  ASSERT_EQ(SetDword(L"Theme", 2), ERROR_SUCCESS);
  const std::string good = ReadFile(File());
  // The cut and flipped variants below need a file long enough to have a real middle.
  ASSERT_GT(good.size(), 16u);
  std::string flipped = good;
  // The length stays the same, so only a check of the contents can notice this one.
  flipped[good.size() / 2] ^= 0x01;
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"torn", good.substr(0, good.size() / 2)},
      {"last byte lost", good.substr(0, good.size() - 1)},
      {"one bit flipped", flipped},
      {"garbage", std::string(200, '\xA5')},
      {"good then more", good + "x"},
  };
  for (const auto& [name, contents] : damaged) {
    WriteFile(File(), contents);
    // Even where most of the bytes are intact nothing is salvaged: the value reads as missing.
    EXPECT_EQ(GetDword(L"Theme"), std::nullopt) << name;
    // Copies from earlier rounds stay in the folder, so they are noted here and taken out of the
    // later listing.
    const std::set<std::string> kept_before = FilesStartingWith("registry.damaged-");
    // Only the save is captured, as that is the step that must report the file it set aside.
    testing::internal::CaptureStderr();
    ASSERT_EQ(SetDword(L"Other", 5), ERROR_SUCCESS) << name;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetDword(L"Other"), 5u) << name;
    // The new file starts empty and holds only what was just saved; nothing from the damaged one
    // is carried over.
    EXPECT_EQ(GetDword(L"Theme"), std::nullopt) << name;

    // Kept under a name of its own, even within the same second as the one before.
    std::set<std::string> kept = FilesStartingWith("registry.damaged-");
    for (const std::string& earlier : kept_before) kept.erase(earlier);
    // Exactly one new name: had the copy reused an earlier name, the set would be empty here.
    ASSERT_EQ(kept.size(), 1u) << name;
    // The copy holds the damaged bytes unchanged, down to the empty file.
    EXPECT_EQ(ReadFile(Folder() + "/" + *kept.begin()), contents) << name;
    EXPECT_EQ(LineCount(said), 1u) << name << ": " << said;
    // The one line has to name the copy, so that the user can find it.
    EXPECT_NE(said.find(*kept.begin()), std::string::npos) << name << ": " << said;
    // Leaves an intact file behind; after the last round it is the one that the silent save below
    // replaces.
    ASSERT_EQ(SetDword(L"Theme", 2), ERROR_SUCCESS);
  }
  testing::internal::CaptureStderr();
  ASSERT_EQ(SetDword(L"Theme", 3), ERROR_SUCCESS);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an intact file is replaced without a word";
}

TEST_F(RegistryTest, EmptyValuesAreWrittenAndReadBack) {
  // A null pointer is accepted as data when the length is 0.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Nothing", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  BYTE buffer[4] = {7, 7, 7, 7};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Nothing", RRF_RT_REG_BINARY, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 0u);
  // The call succeeds with 0 bytes, so the caller's buffer keeps its old contents.
  EXPECT_EQ(buffer[0], 7) << "nothing is copied";
  size = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Nothing", RRF_RT_REG_BINARY, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);

  // An empty string still comes back terminated.
  const BYTE none = 0;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Text", REG_SZ, &none, 0), ERROR_SUCCESS);
  wchar_t text[2] = {L'?', L'?'};
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Text", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_SUCCESS);
  // Nothing was stored, yet one character comes back: the terminator, which overwrites the first
  // question mark.
  EXPECT_EQ(size, sizeof(wchar_t));
  EXPECT_EQ(text[0], L'\0');
}

TEST_F(RegistryTest, TheFileIsPrivateAndAnExistingFolderKeepsItsPermissions) {
  // The first mode is wider than a private folder needs, the second forbids writing. Neither may
  // be changed by a save, whether it succeeds or fails.
  for (const mode_t mode : {0755u, 0500u}) {
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    // The mode given to mkdir is filtered by the umask; chmod sets exactly this one.
    ASSERT_EQ(chmod(Folder().c_str(), mode), 0);
    const LSTATUS status = SetDword(L"Theme", 2);
    struct stat info {};
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode);
    // The owner's permissions bind everyone but the superuser.
    if (mode == 0755u || geteuid() == 0) {
      ASSERT_EQ(status, ERROR_SUCCESS) << std::oct << mode;
      ASSERT_EQ(stat(File().c_str(), &info), 0);
      // The file is readable and writable by its owner alone, even in a folder that others can
      // enter.
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    } else {
      EXPECT_EQ(status, ERROR_ACCESS_DENIED);
    }
    // The dot in the prefix leaves out the registry file itself and matches temporaries and
    // damaged copies.
    EXPECT_TRUE(FilesStartingWith("registry.").empty()) << "no temporary is left";
    chmod(Folder().c_str(), 0700);
    // The next round makes the folder anew, and mkdir fails if it is still there.
    std::filesystem::remove_all(Folder());
  }
}

TEST_F(RegistryTest, AFolderThatCannotBeWrittenFailsTheSaveWithOneLine) {
  // A configuration folder that is a file: no folder can be made in it, whoever runs the test.
  const std::string file = config_.Path() + "/file";
  WriteFile(file, "x");
  // Replaces the fixture's setting for the rest of this test.
  servicestest::ScopedEnv config("XDG_CONFIG_HOME", file);
  testing::internal::CaptureStderr();
  const LSTATUS status = SetDword(L"Theme", 2);
  const std::string said = testing::internal::GetCapturedStderr();
  // Which error comes back is left open; it only must not be success.
  EXPECT_NE(status, ERROR_SUCCESS);
  EXPECT_EQ(LineCount(said), 1u) << said;
  EXPECT_NE(said.find(file + "/quenlore-tesse"), std::string::npos) << said;
  // A failed save leaves nothing readable: the value is not kept in memory as if it had been
  // stored.
  EXPECT_EQ(GetDword(L"Theme"), std::nullopt);
}

TEST_F(RegistryTest, TemporaryFilesOfDeadProcessesGoAtTheNextSave) {
  ASSERT_EQ(SetDword(L"Theme", 1), ERROR_SUCCESS);
  // The child exits at once and is waited for, which frees its process id. Until then it would
  // linger as a zombie and its id would still count as in use.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string of_dead = "registry." + std::to_string(dead) + ".tmp";
  // The parent of the test process is still running, so its file could be a save in progress and
  // must be left alone.
  const std::string of_living = "registry." + std::to_string(getppid()) + ".tmp";
  // The middle part is not a process id, so the name does not belong to the registry's
  // temporaries.
  const std::string not_ours = "registry.x1.tmp";
  for (const std::string& name : {of_dead, of_living, not_ours}) WriteFile(Folder() + "/" + name, "half written");

  ASSERT_EQ(SetDword(L"Theme", 2), ERROR_SUCCESS);
  // The save's own temporary must be gone as well, or it would show up in this set.
  EXPECT_EQ(FilesStartingWith("registry."), (std::set<std::string>{of_living, not_ours}));
  EXPECT_EQ(GetDword(L"Theme"), 2u);
}

TEST_F(RegistryTest, MissingParentsAreCreatedPrivate) {
  // Neither folder exists yet, so the save has to make both before its own.
  const std::string nested = config_.Path() + "/a/b";
  servicestest::ScopedEnv env("XDG_CONFIG_HOME", nested);
  ASSERT_EQ(SetDword(L"Theme", 3), ERROR_SUCCESS);
  struct stat info {};
  ASSERT_EQ(stat((nested + "/quenlore-tesse/registry").c_str(), &info), 0);
  ASSERT_EQ(stat(nested.c_str(), &info), 0);
  // Folders made on the way are closed to other users, unlike existing ones, which keep their
  // mode.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(GetDword(L"Theme"), 3u);
}

TEST_F(RegistryTest, FallsBackToTheHomeConfigFolder) {
  // Only an absolute path counts; a relative one is treated as if the variable were not set, and
  // the folder under HOME is used.
  servicestest::ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
  servicestest::ScopedEnv home("HOME", config_.Path());
  ASSERT_EQ(SetDword(L"Theme", 4), ERROR_SUCCESS);
  EXPECT_EQ(access((config_.Path() + "/.config/quenlore-tesse/registry").c_str(), F_OK), 0);
}

// A value the desktop answers for as long as it lives.
class DesktopDword {
 public:
  // The value is handed over as raw bytes in the machine's own order, the form in which a DWORD is
  // read back.
  DesktopDword(const wchar_t* key, const wchar_t* name, DWORD value) : key_(key), name_(name) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    win32model::SetDesktopValue(key_, name_, REG_DWORD, std::move(bytes));
  }
  // Empty bytes withdraw the value. It lives in the model and not in the test's folder, so without
  // this it would still be answered in later tests.
  ~DesktopDword() { win32model::SetDesktopValue(key_, name_, REG_DWORD, {}); }
  // A copy would withdraw the value when it is destroyed, while the original still counts on it.
  DesktopDword(const DesktopDword&) = delete;
  DesktopDword& operator=(const DesktopDword&) = delete;

 private:
  // Only the pointers are kept, so the strings must outlive the object; the literals used here do.
  const wchar_t* key_;
  const wchar_t* name_;
};

TEST_F(RegistryTest, TheDesktopAnswersWhatTheFileDoesNotHold) {
  constexpr const wchar_t* kLook = L"Software\\Desktop\\Look";
  const DesktopDword light(kLook, L"Light", 1);

  // No file at all, then a file without the value.
  EXPECT_EQ(GetDword(L"LIGHT", L"software\\desktop\\look"), 1u);
  // This creates the file, so the next read finds a registry that lacks the value, where the one
  // before found no registry.
  ASSERT_EQ(SetDword(L"Theme", 2), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(L"Light", kLook), 1u);

  // The same rules as a stored value.
  DWORD type = REG_NONE;
  // A marker to show that a refused read leaves the buffer alone, although type and size are still
  // filled in.
  DWORD value = 7;
  DWORD size = 2;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kLook, L"Light", RRF_RT_REG_DWORD, &type, &value, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 7u);
  size = sizeof value;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kLook, L"Light", RRF_RT_REG_SZ, nullptr, &value, &size),
            ERROR_UNSUPPORTED_TYPE);

  // A value in the file wins, whatever its type.
  const wchar_t text[] = L"x";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kLook, L"Light", REG_SZ, text, sizeof text), ERROR_SUCCESS);
  // The stored string hides the desktop's number. The read fails on the type and does not fall
  // through to the 1 beneath.
  EXPECT_EQ(GetDword(L"Light", kLook), std::nullopt);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kLook, L"Light", REG_DWORD, std::vector<BYTE>{0, 0, 0, 0}.data(), 4),
            ERROR_SUCCESS);
  // Zero can only come from the file, as the desktop still answers 1.
  EXPECT_EQ(GetDword(L"Light", kLook), 0u);
}

TEST_F(RegistryTest, ADesktopValueSetToNothingIsGone) {
  constexpr const wchar_t* kLook = L"Software\\Desktop\\Look";
  {
    const DesktopDword dark(kLook, L"Dark", 1);
    const DesktopDword other(kLook, L"Other", 3);
    EXPECT_EQ(GetDword(L"Dark", kLook), 1u);
    // Objects go in reverse order, so this one withdraws the value first. The destructor of `dark`
    // then withdraws a value that is already gone, which must do no harm.
    const DesktopDword replaced(kLook, L"dark", 0);  // one value per name, without case
    EXPECT_EQ(GetDword(L"Dark", kLook), 0u);
  }
  EXPECT_EQ(GetDword(L"Dark", kLook), std::nullopt);
  EXPECT_EQ(GetDword(L"Other", kLook), std::nullopt);
}

}  // namespace
