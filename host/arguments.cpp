#include "arguments.h"

#include <memory>

#include "win32/win32.h"

namespace {

// The longest command line Windows accepts.
constexpr int kMaxUnits = 32767;

struct LocalFreeDeleter {
  void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

}  // namespace

std::string ToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  int units = 0;
  while (units < kMaxUnits && text[units] != L'\0') ++units;
  // Without WC_ERR_INVALID_CHARS a lone surrogate would silently become U+FFFD.
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
  if (length == 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), length, nullptr, nullptr) == 0) {
    return {};
  }
  return utf8;
}

std::vector<std::string> CollectArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(argv.get()[i]));
  return arguments;
}
