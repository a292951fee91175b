// The policy file as an administrator writes it: which values take effect, which are left out, and that
// each one left out says so on a line of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "policies.h"
#include "support/temp_folder.h"
#include "win32/utf8.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// The policies in force after a read, with the lines reported on the way to them.
struct Reading {
  Policies policies;
  policy::Lines lines;
};

// The lines that say something was left out, beside those that say what is in force.
std::size_t IgnoredLines(const policy::Lines& lines) {
  // A line counts as ignored unless it contains " en vigueur", so any other message, expected or
  // not, raises the count and shows up in the comparison.
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [](const std::string& line) { return line.find(" en vigueur") == line.npos; }));
}

class PolicyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must really exist: a download directory that is absent is left out, as the
    // "~/absent" case shows. HOME points to its parent so that "~" leads there and not to the home
    // of whoever runs the tests.
    fs::create_directory(downloads_);
    setenv("HOME", home_.Path().c_str(), 1);
  }

  Reading Read(const std::string& json) {
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before it is read. Opening it also truncates what an earlier case wrote.
    std::ofstream(file_) << json;
    Reading reading;
    // ReadFolder runs before Combine, as its argument, and both report into the same lines.
    reading.policies = policy::Combine(policy::ReadFolder(folder_.Path(), reading.lines), reading.lines);
    return reading;
  }

  TempFolder folder_;
  TempFolder home_;
  // Built from folder_, as downloads_ is from home_. Members are initialized in the order they are
  // declared, so the two folders must stay above the two paths.
  const fs::path file_ = folder_.path() / policy::kFileName;
  const fs::path downloads_ = home_.path() / "Téléchargements";
};

TEST_F(PolicyFileTest, ValuesTakeEffectAndMalformedOnesAreLeftOutOneLineEach) {
  const std::wstring downloads = win32::Utf8ToWide(downloads_.string());
  const struct {
    std::string json;
    std::vector<std::wstring> origins;
    bool passwords;
    std::wstring download_directory;
    std::size_t ignored;
  } cases[] = {
      {"{}", {}, true, L"", 0},
      {R"({"SignInOrigins": ["https://login.example.com", "HTTPS://Idp.Example:8443/", "http://localhost:8081",
           "http://127.0.0.1:9000/", "https://login.example.com:443"]})",
       {L"https://login.example.com:443/", L"https://idp.example:8443/", L"http://localhost:8081/",
        L"http://127.0.0.1:9000/"},
       true,
       L"",
       0},
      // Plain http away from the loopback host, a path, user information, a query, no scheme, not a text.
      {R"({"SignInOrigins": ["http://login.example.com", "https://login.example.com/oauth", "https://u@a.example",
           "https://a.example/?x", "login.example.com", 42, "https://ok.example"]})",
       {L"https://ok.example:443/"},
       true,
       L"",
       6},
      {R"({"SignInOrigins": "https://login.example.com"})", {}, true, L"", 1},
      {R"({"SignInOrigins": []})", {}, true, L"", 0},
      {R"({"PasswordManagerEnabled": false})", {}, false, L"", 0},
      {R"({"PasswordManagerEnabled": true})", {}, true, L"", 0},
      {R"({"PasswordManagerEnabled": 0})", {}, true, L"", 1},
      {R"({"PasswordManagerEnabled": "false"})", {}, true, L"", 1},
      {R"({"DownloadDirectory": "~/Téléchargements"})", {}, true, downloads, 0},
      {R"({"DownloadDirectory": "~/absent"})", {}, true, L"", 1},
      {R"({"DownloadDirectory": "Téléchargements"})", {}, true, L"", 1},
      {R"({"DownloadDirectory": ["/tmp"]})", {}, true, L"", 1},
      // Every policy read, the unknown one said.
      {R"({"PasswordManagerEnabled": false, "SignInOrigins": ["https://a.example"], "Mystere": 1})",
       {L"https://a.example:443/"},
       false,
       L"",
       1},
      // Not an object, not JSON: nothing at all is taken from the file.
      {R"([{"PasswordManagerEnabled": false}])", {}, true, L"", 1},
      {R"({"PasswordManagerEnabled": false)", {}, true, L"", 1},
      {"\xff\xfe{}", {}, true, L"", 1},
      {"", {}, true, L"", 1},
  };
  for (const auto& c : cases) {
    // Names the case by its JSON text in any failure below.
    SCOPED_TRACE(c.json);
    const Reading reading = Read(c.json);
    EXPECT_EQ(reading.policies.sign_in_origins, c.origins);
    EXPECT_EQ(reading.policies.password_manager_enabled, c.passwords);
    EXPECT_EQ(reading.policies.download_directory, c.download_directory);
    EXPECT_EQ(IgnoredLines(reading.lines), c.ignored) << testing::PrintToString(reading.lines);
  }
}

TEST_F(PolicyFileTest, SaysWhichPoliciesAreInForceAndFromWhere) {
  const Reading reading = Read(R"({"PasswordManagerEnabled": false, "SignInOrigins": ["https://a.example"]})");
  // One line for each policy set, and none for the download directory, which the file leaves out.
  ASSERT_EQ(reading.lines.size(), 2u);
  for (const std::string& line : reading.lines) {
    EXPECT_NE(line.find(" en vigueur"), line.npos) << line;
    EXPECT_NE(line.find(file_.string()), line.npos) << line;
  }
}

// Tries each of the two write bits on the file and on its folder, four combinations in all.
// Whoever can write to the folder can replace the file, so the folder counts as much as the file
// itself.
TEST_F(PolicyFileTest, AFileOrFolderOthersMayWriteIsIgnored) {
  const std::string policies = R"({"PasswordManagerEnabled": false})";
  for (const fs::path& writable : {file_, folder_.path()}) {
    for (const fs::perms others : {fs::perms::group_write, fs::perms::others_write}) {
      SCOPED_TRACE(writable.string());
      std::ofstream(file_) << policies;
      fs::permissions(writable, others, fs::perm_options::add);
      Reading reading;
      EXPECT_TRUE(policy::ReadFolder(folder_.Path(), reading.lines).empty());
      // A single line explains the refusal, whichever of the two was writable.
      EXPECT_EQ(reading.lines.size(), 1u);
      // Taking the bit away again leaves the next round with only its own bit to test, and the
      // final read with none.
      fs::permissions(writable, others, fs::perm_options::remove);
    }
  }
  policy::Lines lines;
  // The same file is accepted once the bits are gone, which shows that they alone caused the
  // refusals above.
  EXPECT_EQ(policy::ReadFolder(folder_.Path(), lines).size(), 1u);
  EXPECT_TRUE(lines.empty());
}

TEST_F(PolicyFileTest, NoFolderOrNoFileIsNoPolicyAndNothingSaid) {
  policy::Lines lines;
  EXPECT_TRUE(policy::ReadFolder((folder_.path() / "absent").string(), lines).empty());
  // Here the folder exists but no test step has written a file into it.
  EXPECT_TRUE(policy::ReadFolder(folder_.Path(), lines).empty());
  EXPECT_TRUE(lines.empty());
}

}  // namespace
