// Stands for the user's browser in the Windows program test: registered for http and https in the test's
// prefix, it appends the command line it was started with to record_open.txt beside itself, so the test
// sees what the shell was handed, and no real browser opens.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  wchar_t* name = path + length;
  while (name > path && name[-1] != L'\\') --name;
  lstrcpynW(name, L"record_open.txt", static_cast<int>(MAX_PATH - (name - path)));

  const wchar_t* command = GetCommandLineW();
  char line[4096];
  const int size = WideCharToMultiByte(CP_UTF8, 0, command, -1, line, sizeof(line) - 1, nullptr, nullptr);
  if (size <= 0) return 1;
  line[size - 1] = '\n';
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return 0;
}
