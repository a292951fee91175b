/*
 * Reads the process command line as UTF-8 strings, skipping the program path; if Windows cannot
 * split it, the list is empty.
 */
#include "arguments.h"

#include <memory>
#include <string_view>

#include "win32/utf8.h"
#include "win32/win32.h"

namespace {

// The longest command line Windows accepts.
constexpr std::size_t kMaxUnits = 32767;

// CommandLineToArgvW returns one block holding the pointers and their texts, so a single LocalFree
// releases everything.
struct LocalFreeDeleter {
  void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

}  // namespace

std::string ArgumentToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  std::size_t units = 0;
  while (units < kMaxUnits && text[units] != L'\0') ++units;
  // Strict: a lone surrogate would otherwise silently become U+FFFD.
  return win32::WideToUtf8(std::wstring_view(text, units), true).value_or(std::string());
}

std::vector<std::string> CollectArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!argv) return arguments;
  // An unreadable argument becomes an empty string here, so later ones keep their positions.
  for (int i = 1; i < count; ++i) arguments.push_back(ArgumentToUtf8(argv.get()[i]));
  return arguments;
}
