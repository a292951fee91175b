// Process services: last error, modules, console, debugger, COM apartments, task memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "services_support.h"
#include "win32/api.h"
#include "win32/module.h"

namespace {

using servicestest::RunInChild;

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts as 1, so the check for ERROR_SUCCESS passes only if the thread has stored what it read.
  DWORD seen_there = 1;
  std::thread([&] {
    seen_there = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
  }).join();
  EXPECT_EQ(seen_there, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

using EnableScaling = BOOL (*)(HWND);

// The step through void (*)() matters for GCC's -Wcast-function-type, which accepts that type as a
// match for any function type.
template <typename Function>
Function As(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// Letter case and a missing ".dll" must not matter: the three spellings have to give one handle. A
// function that the built-in module lacks is reported as not found, so callers can fall back.
TEST(Modules, User32IsBuiltInUnderAnySpelling) {
  const HMODULE user32 = LoadLibraryW(L"User32.dll");
  ASSERT_NE(user32, nullptr);
  EXPECT_EQ(LoadLibraryW(L"USER32"), user32);
  EXPECT_EQ(GetModuleHandleW(L"user32.DLL"), user32);
  const auto enable = As<EnableScaling>(GetProcAddress(user32, "EnableNonClientDpiScaling"));
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(enable(nullptr), TRUE);
  // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(user32, "GetDpiForSystem"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(user32));
  // A null name asks for the module of the running program itself.
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(Modules, OtherNamesAreRealSharedLibraries) {
  const HMODULE math = LoadLibraryW(L"libm.so.6");
  ASSERT_NE(math, nullptr);
  const auto cosine = As<double (*)(double)>(GetProcAddress(math, "cos"));
  ASSERT_NE(cosine, nullptr);
  // The cosine of 0 is exactly 1, so plain equality is enough to show that the address leads to
  // the real function.
  EXPECT_EQ(cosine(0.0), 1.0);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(math, "no_such_function"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(math));
  // Freed for good: the handle is no longer one.
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(math));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"libquenlore-missing.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// Ownership passes with the move: `math` then tests false while `moved` still finds cos. A library
// that cannot be loaded gives a module that tests false.
TEST(Modules, OwnedModuleFreesItsLibraryOnce) {
  win32::Module math(L"libm.so.6");
  ASSERT_TRUE(math);
  const auto cosine = math.Find<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(math.Find<double (*)(double)>("no_such_function"), nullptr);
  win32::Module moved = std::move(math);
  EXPECT_FALSE(math);  // NOLINT(bugprone-use-after-move): the moved-from module must be empty.
  EXPECT_NE(moved.Find<double (*)(double)>("cos"), nullptr);
  EXPECT_FALSE(win32::Module(L"libquenlore-missing.so"));
}

// Runs `body` in a child whose standard output and error go to `output` (or nowhere).
int InChildWithOutput(int output, const std::function<int()>& body) {
  // The redirection happens inside the forked child, so the test's own output stays where it was.
  return RunInChild([&] {
    const int target = output >= 0 ? output : open("/dev/null", O_WRONLY);
    dup2(target, STDOUT_FILENO);
    dup2(target, STDERR_FILENO);
    return body();
  });
}

// A new pseudo-terminal; the child side's name.
struct Terminal {
  int controller = -1;
  std::string name;
};

std::optional<Terminal> OpenTerminal() {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  // The child side can be opened only after grantpt and unlockpt have succeeded.
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return std::nullopt;
  return Terminal{controller, ptsname(controller)};
}

// Exit codes tell the failures apart: 1 means that the first attach was refused, 2 that the second
// one succeeded or gave another error.
TEST(Console, AttachesOnlyWhenOutputGoesToATerminal) {
  EXPECT_EQ(InChildWithOutput(-1, [] { return AttachConsole(ATTACH_PARENT_PROCESS) ? 1 : 0; }), 0);
  const auto terminal = OpenTerminal();
  if (!terminal) GTEST_SKIP() << "no pseudo-terminals here";
  // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
  const int side = open(terminal->name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  EXPECT_EQ(
      InChildWithOutput(side,
                        [] {
                          if (!AttachConsole(ATTACH_PARENT_PROCESS)) return 1;
                          // One console per process, as on Windows.
                          return !AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
                        }),
      0);
  close(side);
  close(terminal->controller);
}

TEST(Console, AllocatesOnlyWithAControllingTerminal) {
  // A new session has no controlling terminal until it opens one.
  EXPECT_EQ(RunInChild([] {
              // setsid fails for a process group leader; a freshly forked child is not one.
              setsid();
              return AllocConsole() ? 1 : 0;
            }),
            0);
  const auto terminal = OpenTerminal();
  if (!terminal) GTEST_SKIP() << "no pseudo-terminals here";
  EXPECT_EQ(InChildWithOutput(-1,
                              [&] {
                                setsid();
                                const int side =
                                    open(terminal->name.c_str(), O_RDWR);  // becomes the controlling terminal
                                if (side < 0 || !AllocConsole()) return 1;
                                // Both outputs began at /dev/null, so they can be terminals here
                                // only if AllocConsole pointed them at the new one.
                                return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) ? 0 : 2;
                              }),
            0);
  close(terminal->controller);
}

TEST(Debugger, IsSeenThroughTheTracer) {
  EXPECT_EQ(RunInChild([] { return IsDebuggerPresent() ? 1 : 0; }), 0);

  const pid_t child = fork();
  if (child == 0) {
    // Exit code 3 is kept for a refused trace request, which the parent turns into a skip instead
    // of a failure.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    // The stop hands control to the parent, which thereby knows that tracing is in force before
    // the child asks about a debugger.
    raise(SIGSTOP);
    _exit(IsDebuggerPresent() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "tracing is not allowed here";
  ASSERT_TRUE(WIFSTOPPED(status));
  // The null last argument passes no signal on, so the child continues instead of stopping again
  // on SIGSTOP.
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// S_OK and S_FALSE both add to the thread's count, while RPC_E_CHANGED_MODE does not. Two
// successful calls therefore need two CoUninitialize calls: after the first the old model still
// holds, after the second the other one can be chosen.
TEST(Com, InitializationIsCountedPerThreadAndModel) {
  // A thread of its own gives the test a fresh COM state and leaves the main thread's alone.
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | 0x4), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Another thread starts from nothing.
    std::thread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }).join();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

// malloc(0) may return null, so an allocator built on it alone would not promise what is checked
// here. Freeing null must do nothing.
TEST(Com, TaskMemoryGivesDistinctBlocksEvenForZeroBytes) {
  void* a = CoTaskMemAlloc(0);
  void* b = CoTaskMemAlloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  CoTaskMemFree(a);
  CoTaskMemFree(b);
  CoTaskMemFree(nullptr);
}

}  // namespace
