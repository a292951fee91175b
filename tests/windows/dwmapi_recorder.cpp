// Stands for dwmapi.dll in the Windows program test, since Wine's DwmSetWindowAttribute does nothing: it
// appends each call, "window attribute value" in hex, to dwmapi-calls.txt beside itself.
#include <cstdio>

#include <windows.h>

namespace {

// Finds the module that contains this function's own address, so it gives the DLL and not the
// program that loaded it. The reference count is left alone, so the caller has nothing to free.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

}  // namespace

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  if (value == nullptr || size != sizeof(DWORD)) return E_INVALIDARG;
  wchar_t path[MAX_PATH];
  const DWORD path_length = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
  // A path that does not fit is cut and reported with the buffer's full size, hence the second
  // test.
  if (path_length == 0 || path_length >= MAX_PATH) return E_FAIL;
  wchar_t* name = path + path_length;
  while (name > path && name[-1] != L'\\') --name;
  // Overwrites the DLL's file name after the last backslash; the limit is the room left in `path`,
  // terminator included.
  lstrcpynW(name, L"dwmapi-calls.txt", static_cast<int>(MAX_PATH - (name - path)));

  char line[64];
  const int length_written = std::snprintf(
      line, sizeof(line), "%llx %lx %lx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
      static_cast<unsigned long>(attribute), static_cast<unsigned long>(*static_cast<const DWORD*>(value)));
  // FILE_APPEND_DATA puts each line at the end, and OPEN_ALWAYS creates the file on the first call
  // and keeps earlier lines after that.
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length_written), &written, nullptr);
  CloseHandle(file);
  return S_OK;
}
