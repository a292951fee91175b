// The process's command line, written and read with Windows' quoting rules.
#include "command_line.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string_view>

#include "text.h"
#include "win32/api.h"

namespace win32services {
namespace {

// Builds a command line from an argument list and splits one back, and answers the Win32 calls for
// the command line, the module path and environment expansion from /proc and getenv.
// GetCommandLineW joins the process's arguments through QuoteCommandLine; CommandLineToArgvW runs
// SplitCommandLine and packs the result for the caller. The Append and Read functions work as
// pairs: a change to the quoting in one must be matched in the other, or arguments no longer
// survive the round trip.
constexpr DWORD kErrorNotEnoughMemory = 8;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program path is read up to the closing quote, without escapes, so quoting is all it gets.
void AppendProgram(std::wstring& out, const std::wstring& program) {
  // A quote further inside an unquoted path is harmless, because ReadProgram looks for one only at
  // the start and otherwise stops at a blank.
  const bool needs_quotes =
      program.empty() || program.front() == L'"' || program.find_first_of(L" \t") != std::wstring::npos;
  if (!needs_quotes) {
    out += program;
    return;
  }
  out += L'"';
  for (const wchar_t c : program) {
    if (c != L'"') out += c;
  }
  out += L'"';
}

// An empty argument must be written as "" or it would vanish between the blanks. For a\"b the
// single backslash becomes 2 * 1 + 1 = 3, giving "a\\\"b"; ReadArgument halves the three to one
// and takes the odd one as escaping the quote.
void AppendArgument(std::wstring& out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out += arg;
    return;
  }
  out += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only where a quote follows them.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

// Leaves `pos` just past the closing quote, or at the blank that ended an unquoted path. Without a
// closing quote the rest of the line is the program.
std::wstring ReadProgram(std::wstring_view line, std::size_t& pos) {
  std::wstring program;
  if (pos < line.size() && line[pos] == L'"') {
    const std::size_t end = line.find(L'"', pos + 1);
    program = line.substr(pos + 1, end == std::wstring_view::npos ? std::wstring_view::npos : end - pos - 1);
    pos = end == std::wstring_view::npos ? line.size() : end + 1;
    return program;
  }
  while (pos < line.size() && !IsBlank(line[pos])) program += line[pos++];
  return program;
}

// Expects `pos` at a character that is not blank and stops at the first blank outside quotes,
// which it leaves for SplitCommandLine to skip. Quotes may open and close in mid-argument, and an
// unclosed one runs to the end of the line.
std::wstring ReadArgument(std::wstring_view line, std::size_t& pos) {
  std::wstring arg;
  bool quoted = false;
  while (pos < line.size()) {
    const wchar_t c = line[pos];
    if (c == L'\\') {
      std::size_t count = 0;
      while (pos < line.size() && line[pos] == L'\\') {
        ++count;
        ++pos;
      }
      const bool before_quote = pos < line.size() && line[pos] == L'"';
      arg.append(before_quote ? count / 2 : count, L'\\');
      // An even count leaves the quote unread, so the next turn of the loop treats it as opening
      // or closing.
      if (before_quote && count % 2 == 1) {
        arg += L'"';
        ++pos;
      }
      continue;
    }
    if (c == L'"') {
      ++pos;
      // Inside quotes a doubled quote is a literal one and the quoting goes on: "a""b" reads as
      // a"b.
      if (quoted && pos < line.size() && line[pos] == L'"') {
        arg += L'"';
        ++pos;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    arg += c;
    ++pos;
  }
  return arg;
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::size_t pos = 0;
  // The program comes first whatever the line holds, so a line that starts with a blank yields an
  // empty program.
  std::vector<std::wstring> args{ReadProgram(line, pos)};
  for (;;) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size()) return args;
    args.push_back(ReadArgument(line, pos));
  }
}

std::wstring ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink writes no terminator, so the length has to come from its result.
  return length > 0 ? FromUtf8Escaped({buffer, static_cast<std::size_t>(length)}) : std::wstring();
}

std::vector<std::wstring> ProcessArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::wstring> args;
  std::size_t start = 0;
  // Each argument ends in a zero byte, and two in a row mean an empty argument, which is kept: a,
  // 0, 0, b, 0 gives "a", "" and "b".
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(FromUtf8Escaped(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  if (args.empty()) args.push_back(ExecutablePath());
  return args;
}

// Pointers and strings in one block, so that one LocalFree releases everything.
LPWSTR* PackArguments(const std::vector<std::wstring>& args) {
  // One pointer more than there are arguments, for the closing null. The pointers come first so
  // that they get malloc's alignment; for "a" and "bc" the block holds 3 pointers, then 2 + 3
  // characters.
  const std::size_t pointers = (args.size() + 1) * sizeof(LPWSTR);
  std::size_t characters = 0;
  for (const auto& arg : args) characters += arg.size() + 1;
  auto* block = static_cast<LPWSTR*>(std::malloc(pointers + characters * sizeof(wchar_t)));
  if (block == nullptr) return nullptr;
  auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(block) + pointers);
  for (std::size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    std::wmemcpy(text, args[i].c_str(), args[i].size() + 1);
    text += args[i].size() + 1;
  }
  block[args.size()] = nullptr;
  return block;
}

}  // namespace

std::wstring QuoteCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      AppendProgram(line, args[i]);
    } else {
      line += L' ';
      AppendArgument(line, args[i]);
    }
  }
  return line;
}

}  // namespace win32services

LPWSTR GetCommandLineW() {
  // Built on the first call and kept, so the returned pointer stays valid and later calls give the
  // same buffer.
  static std::wstring line = win32services::QuoteCommandLine(win32services::ProcessArguments());
  return line.data();
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring_view text(source);
  std::wstring expanded;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(L'%', pos);
    const std::size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
    // Without a complete pair of percent signs nothing more can expand, so the rest is copied as
    // it stands.
    if (close == std::wstring_view::npos) {
      expanded += text.substr(pos);
      break;
    }
    expanded += text.substr(pos, open - pos);
    const std::optional<std::string> name = win32services::ToUtf8(text.substr(open + 1, close - open - 1), true);
    const char* value = name && !name->empty() ? std::getenv(name->c_str()) : nullptr;
    if (value == nullptr) {
      // An unknown name stays as written, its closing sign free to open the next one.
      expanded += text.substr(open, close - open);
      // For %NOPE%HOME% with NOPE unset, "%NOPE" is copied and the scan resumes at the second
      // sign, so %HOME% is still expanded.
      pos = close;
      continue;
    }
    expanded += win32services::FromUtf8Escaped(value);
    pos = close + 1;
  }
  // Counts the terminator. A buffer that is missing or too small is left untouched, and the result
  // tells the caller what size to bring.
  const auto needed = static_cast<DWORD>(expanded.size() + 1);
  if (destination != nullptr && size >= needed) std::wmemcpy(destination, expanded.c_str(), needed);
  return needed;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
  if (module != nullptr && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (file_name == nullptr && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring path = win32services::ExecutablePath();
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Too small a buffer gets the path cut short, still terminated, and its whole size as the result.
  const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
  std::wmemcpy(file_name, path.data(), copied);
  file_name[copied] = L'\0';
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // Clears any earlier error, since the result alone can be ambiguous: a path of 12 characters
  // returns 12 both for a buffer of 13, where it fits, and for one of 12, where it is cut to 11.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(copied);
}

LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count) {
  if (count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A null or empty line stands for the running program alone, so the result then holds just its
  // path.
  const auto args = command_line == nullptr || *command_line == L'\0'
                        ? std::vector<std::wstring>{win32services::ExecutablePath()}
                        : win32services::SplitCommandLine(command_line);
  LPWSTR* block = win32services::PackArguments(args);
  if (block == nullptr) {
    SetLastError(win32services::kErrorNotEnoughMemory);
    return nullptr;
  }
  *count = static_cast<int>(args.size());
  return block;
}
