// The program run as real processes, in real time: the instance guard, the arguments the UI layer gets,
// and the exit codes. Each run gets a folder of its own holding the program as it ships: the executable,
// the engine library and a data folder (the probe UI layer of this folder's probe_app.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "win32_window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using host_test::HostTest;
using host_test::TempFolder;

// Other processes start, draw and end in their own time; these bound the waits for them.
constexpr auto kProcessTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kProcessTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

enum class Data { kComplete, kWithoutUiLayer, kWithoutUsableFont };

// The program as it ships, in a folder of its own, with the probe reporting to files in that folder.
class Installation {
 public:
  explicit Installation(Data data = Data::kComplete) {
    fs::copy_file(QT_PROGRAM, folder_.path() / "QuenloreTesse");
    std::istringstream libraries(QT_LIBRARIES);
    for (std::string library; std::getline(libraries, library, ':');) {
      fs::copy_file(library, folder_.path() / fs::path(library).filename());
    }
    fs::copy(QT_PROBE_DATA, folder_.path() / "data", fs::copy_options::recursive);
    if (data == Data::kWithoutUiLayer) fs::remove(folder_.path() / "data" / "app.so");
    if (data == Data::kWithoutUsableFont) {
      const fs::path fonts = folder_.path() / "data" / "assets" / "fonts";
      fs::remove_all(fonts);
      fs::create_directories(fonts);
      std::ofstream(fonts / "Broken.ttf") << "not a font";
    }
  }

  pid_t Start(const std::vector<std::string>& arguments = {}) const {
    const std::string program = (folder_.path() / "QuenloreTesse").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    environment.push_back("QUENLORE_HOST_PROBE=" + probe().string());
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Its standard error goes to a file of the folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // Started from elsewhere than its folder: the program must find its data beside itself.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
  }

  fs::path errors() const { return folder_.path() / "stderr"; }

  fs::path probe() const { return folder_.path() / "probe"; }
  std::optional<std::string> State() const { return ReadFile(probe().string() + ".state"); }
  std::optional<std::vector<std::string>> Arguments() const {
    const std::optional<std::string> lines = ReadFile(probe().string() + ".arguments");
    if (!lines) return std::nullopt;
    std::vector<std::string> arguments;
    std::istringstream in(*lines);
    for (std::string line; std::getline(in, line);) arguments.push_back(Unhex(line));
    return arguments;
  }
  void RequestClose() const { std::ofstream(probe().string() + ".close") << "\n"; }

 private:
  TempFolder folder_;
};

// The exit code, or nothing if the process did not end in time (it is then killed).
std::optional<int> ExitCode(pid_t pid) {
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

class ProcessTest : public HostTest {};

TEST_F(ProcessTest, TheUiLayerGetsTheArgumentsAfterTheProgramPathWithBadOnesEmptied) {
  Installation installation;
  const pid_t program = installation.Start({"a", "\xff\xfe", "", "b"});
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntil([&] { return installation.Arguments().has_value(); }));
  EXPECT_EQ(*installation.Arguments(), (std::vector<std::string>{"a", "", "", "b"}));

  ASSERT_TRUE(WaitUntil([&] { return installation.State() == "1 0 1\n"; })) << "shown and in front";
  installation.RequestClose();
  EXPECT_EQ(ExitCode(program), 0);
  const std::optional<std::vector<BYTE>> saved = host_test::ReadSavedPlacement();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 44u);
}

TEST_F(ProcessTest, ASecondStartRestoresAndRaisesTheMinimizedWindowUnlessItsAddressIsRefused) {
  Installation installation;
  const pid_t first = installation.Start();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitUntil([&] { return installation.State().value_or("").starts_with("1 "); })) << "first frame";

  HWND running = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (running = FindWindowW(Win32Window::kClassName, nullptr)) != nullptr; }));
  ShowWindow(running, SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return installation.State().value_or("").starts_with("1 1 "); }));

  // An address the running window does not take (it was not started on that development server) leaves
  // it as it was: still minimized.
  const pid_t refused = installation.Start({"--adresse=http://localhost:9/"});
  ASSERT_GT(refused, 0);
  EXPECT_EQ(ExitCode(refused), 2);
  EXPECT_TRUE(installation.State().value_or("").starts_with("1 1 ")) << installation.State().value_or("");

  const pid_t second = installation.Start({QT_SERVICE_ADDRESS "projets"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(ExitCode(second), 0);
  EXPECT_TRUE(WaitUntil([&] { return installation.State() == "1 0 1\n"; })) << installation.State().value_or("");
  EXPECT_EQ(installation.Arguments(), std::vector<std::string>{}) << "the UI layer hears nothing of a second start";

  installation.RequestClose();
  EXPECT_EQ(ExitCode(first), 0);
}

TEST_F(ProcessTest, ASecondStartWhileTheFirstHasNoWindowYetEndsAndChangesNothing) {
  // This process plays the first instance before it has created its window.
  HANDLE first = CreateMutexW(nullptr, TRUE, L"Local\\QuenloreTesse.Logiciel");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(GetLastError(), ERROR_ALREADY_EXISTS);

  Installation installation;
  const pid_t second = installation.Start();
  ASSERT_GT(second, 0);
  EXPECT_EQ(ExitCode(second), 0);
  EXPECT_FALSE(installation.Arguments()) << "no UI layer ran";
  EXPECT_FALSE(host_test::ReadSavedPlacement());
  CloseHandle(first);
}

TEST_F(ProcessTest, WithoutItsUiLayerTheProgramEndsWithOne) {
  Installation installation(Data::kWithoutUiLayer);
  const pid_t program = installation.Start();
  ASSERT_GT(program, 0);
  EXPECT_EQ(ExitCode(program), 1);
}

TEST_F(ProcessTest, WithoutAUsableFontTheProgramSaysSoOnOneLineAndEndsWithOneShowingNothing) {
  Installation installation(Data::kWithoutUsableFont);
  const pid_t program = installation.Start();
  ASSERT_GT(program, 0);
  EXPECT_EQ(ExitCode(program), 1);
  const std::string errors = ReadFile(installation.errors()).value_or("");
  EXPECT_NE(errors.find("no usable font"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_FALSE(installation.Arguments()) << "the UI layer never ran";
  EXPECT_FALSE(installation.State()) << "no window was ever shown";
}

}  // namespace
