// Named mutexes shared by the processes of the user's session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "services_support.h"
#include "win32/api.h"

namespace {

using servicestest::Child;
using servicestest::TempFolder;

// One fixed name can serve several tests because each fixture object has a runtime folder of its
// own.
constexpr const wchar_t* kName = L"Local\\QuenloreTesse";

class NamedMutexTest : public ::testing::Test {
 protected:
  // This must stay declared before env_, whose initializer asks it for the path; members are
  // initialized in declaration order.
  TempFolder runtime_;
  servicestest::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
};

// What CreateMutexW reports for `name`: "created", "exists" or "failed".
std::string Create(const wchar_t* name, HANDLE* handle = nullptr) {
  // A marker no call here is expected to set: if a successful create left the last error alone,
  // the result would read "error 12345" instead of "created".
  SetLastError(12345);
  const HANDLE created = CreateMutexW(nullptr, FALSE, name);
  const DWORD error = GetLastError();
  // Without an out pointer the handle is never closed, so the name stays held until the process
  // ends. Holder relies on this.
  if (handle != nullptr) *handle = created;
  if (created == nullptr) return "failed";
  if (error == ERROR_ALREADY_EXISTS) return "exists";
  return error == ERROR_SUCCESS ? "created" : "error " + std::to_string(error);
}

// A process that creates the mutex, says what it saw, and holds it until killed.
Child Holder(const wchar_t* name) {
  // The line is written only after the create, so a parent that has read it knows that the mutex
  // is already held.
  return Child([name](int report) {
    const std::string seen = Create(name) + "\n";
    if (write(report, seen.data(), seen.size()) < 0) _exit(1);
    pause();
  });
}

TEST_F(NamedMutexTest, HeldByAnotherProcessUntilItIsKilled) {
  Child holder = Holder(kName);
  ASSERT_EQ(holder.ReadLine(), "created");

  HANDLE second = nullptr;
  EXPECT_EQ(Create(kName, &second), "exists");
  // Closed before the kill, because a handle in this process would keep the name alive too and the
  // third create would then say "exists".
  EXPECT_TRUE(CloseHandle(second));

  holder.Kill();  // SIGKILL: the kernel lets the name go with the process
  HANDLE third = nullptr;
  EXPECT_EQ(Create(kName, &third), "created");
  EXPECT_TRUE(CloseHandle(third));
}

TEST_F(NamedMutexTest, ExistsWhileThisProcessHoldsAHandle) {
  HANDLE first = nullptr, again = nullptr;
  ASSERT_EQ(Create(kName, &first), "created");
  EXPECT_EQ(Create(kName, &again), "exists");
  EXPECT_NE(first, again);
  // "Global\" shares the session namespace here.
  HANDLE global = nullptr;
  EXPECT_EQ(Create(L"Global\\QuenloreTesse", &global), "exists");
  // The child creates its own handle and ends, so the probe leaves nothing behind that could hold
  // the name.
  EXPECT_EQ(servicestest::RunInChild([] { return Create(kName) == "exists" ? 0 : 1; }), 0);

  // The name goes with the last handle.
  EXPECT_TRUE(CloseHandle(first));
  // Two of the three handles are now closed. The name must survive on the last one, whichever
  // order they were opened in.
  EXPECT_TRUE(CloseHandle(global));
  EXPECT_EQ(servicestest::RunInChild([] { return Create(kName) == "exists" ? 0 : 1; }), 0);
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_EQ(servicestest::RunInChild([] { return Create(kName) == "created" ? 0 : 1; }), 0);
}

TEST_F(NamedMutexTest, NamesCompareWithCaseAndAreEscapedInFileNames) {
  HANDLE upper = nullptr, lower = nullptr, odd = nullptr;
  ASSERT_EQ(Create(L"Local\\Name", &upper), "created");
  EXPECT_EQ(Create(L"Local\\name", &lower), "created");
  EXPECT_EQ(Create(L"Local\\a/b c\u00E9..", &odd), "created");
  // The prefix before the backslash is dropped and the rest is escaped byte by byte as UTF-8: the
  // slash becomes %2F, the space %20 and the accented letter %C3%A9. Dots stay.
  EXPECT_EQ(access((runtime_.Path() + "/mutex-a%2Fb%20c%C3%A9..").c_str(), F_OK), 0);
  for (const HANDLE handle : {upper, lower, odd}) EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(NamedMutexTest, UnnamedMutexesAreDistinctAndHandlesCloseOnce) {
  HANDLE a = nullptr, b = nullptr;
  EXPECT_EQ(Create(nullptr, &a), "created");
  EXPECT_EQ(Create(nullptr, &b), "created");
  EXPECT_NE(a, b);
  EXPECT_TRUE(CloseHandle(a));
  // Cleared so that the error read below can only come from the second close.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(b));
}

TEST_F(NamedMutexTest, AnOpenRuntimeFolderIsNotUsed) {
  TempFolder open_folder;
  // Others may read and enter a folder with mode 0755, and that is enough for it to be passed
  // over.
  ASSERT_EQ(chmod(open_folder.Path().c_str(), 0755), 0);
  servicestest::ScopedEnv env("XDG_RUNTIME_DIR", open_folder.Path());
  // The fallback folder is shared by all runs of the same user, so the process id keeps runs at
  // the same time apart.
  const std::wstring name = L"Local\\QuenloreTesseProbe" + std::to_wstring(getpid());
  HANDLE handle = nullptr;
  ASSERT_EQ(Create(name.c_str(), &handle), "created");
  EXPECT_NE(access((open_folder.Path() + "/mutex-QuenloreTesseProbe" + std::to_string(getpid())).c_str(), F_OK), 0);
  const std::string fallback =
      "/tmp/quenlore-" + std::to_string(getuid()) + "/mutex-QuenloreTesseProbe" + std::to_string(getpid());
  EXPECT_EQ(access(fallback.c_str(), F_OK), 0);
  EXPECT_TRUE(CloseHandle(handle));
  // The fallback lies outside the temporary folders of this test, so its file is removed by hand.
  unlink(fallback.c_str());
}

}  // namespace
