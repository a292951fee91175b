// Splitting and writing Windows command lines, and the process's own command line.
#include "command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "services_support.h"
#include "win32/api.h"
#include "win32/module.h"

namespace {

using Args = std::vector<std::wstring>;

// Returns the arguments as copies, or the single entry "<failed>" when the call gives null, so
// that a failure shows up in the caller's comparison instead of as a null dereference.
Args Split(const wchar_t* line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  if (argv == nullptr) return {L"<failed>"};
  Args args(argv, argv + count);
  // The count leaves out the null pointer that closes the array, as with the argv of main.
  EXPECT_EQ(argv[count], nullptr);
  // The strings were copied into `args` above, so the array can go. LocalFree answers null when it
  // succeeds.
  EXPECT_EQ(LocalFree(argv), nullptr);
  return args;
}

TEST(CommandLineToArgvW, FollowsWindowsRules) {
  struct Case {
    const wchar_t* line;
    Args expected;
  };
  // Backslashes before a quote count in pairs: in `a\\\"b` the first two give one backslash and
  // the third makes the quote literal, so the result is `a\"b`. In `a\\\\"b c"` four give two and
  // the quote, left over, opens a group that keeps the blank. Inside a group a doubled quote
  // stands for one quote, hence `""""` is a single `"`.
  const std::vector<Case> cases = {
      {LR"(prog a b)", {L"prog", L"a", L"b"}},
      {L"prog  a\tb \t", {L"prog", L"a", L"b"}},
      {L"prog\ta", {L"prog", L"a"}},
      // The program path: up to the next blank, or between quotes, backslashes as they are.
      {LR"("C:\Program Files\q.exe" a)", {LR"(C:\Program Files\q.exe)", L"a"}},
      {LR"("C:\dir\" a)", {LR"(C:\dir\)", L"a"}},
      {LR"(C:\dir\ a)", {LR"(C:\dir\)", L"a"}},
      {LR"(a"b c)", {LR"(a"b)", L"c"}},
      {LR"("a b"c d)", {L"a b", L"c", L"d"}},
      {LR"("unterminated)", {L"unterminated"}},
      {L" prog a", {L"", L"prog", L"a"}},
      // Then: quotes group, backslashes count only before a quote.
      {LR"(p "a b" c)", {L"p", L"a b", L"c"}},
      {LR"(p a\\b)", {L"p", LR"(a\\b)"}},
      {LR"(p a\"b)", {L"p", LR"(a"b)"}},
      {LR"(p a\\\"b)", {L"p", LR"(a\"b)"}},
      {LR"(p a\\\\"b c")", {L"p", LR"(a\\b c)"}},
      {LR"(p "a\\")", {L"p", LR"(a\)"}},
      {LR"(p a\)", {L"p", LR"(a\)"}},
      {LR"(p "" "")", {L"p", L"", L""}},
      {LR"(p "a""b")", {L"p", LR"(a"b)"}},
      {LR"(p """")", {L"p", LR"(")"}},
      {LR"(p a"b c"d)", {L"p", L"ab cd"}},
      {LR"(p "a b)", {L"p", L"a b"}},
      {LR"(p a")", {L"p", L"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.expected) << testing::PrintToString(std::wstring(c.line));
}

// Reads the link to the running program. readlink writes no terminating zero, so the string is
// built from the returned length.
std::wstring ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  return std::wstring(buffer, buffer + length);  // an ASCII path in the build tree
}

TEST(CommandLineToArgvW, EmptyLineGivesTheProgramAndNullCountFails) {
  // An empty line has no program to name, so the result is one entry with the path of the running
  // executable.
  EXPECT_EQ(Split(L""), Args{ExecutablePath()});
  // Cleared first, so the code read below can only come from the call being tested.
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(L"a b", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Compares what comes back after splitting, not the quoted text, so the quoting may change its
// form as long as the arguments survive. The program entry follows its own rule: in `C:\Program
// Files\` the last backslash stays single before the closing quote, where a later argument would
// need it doubled. No list has a quote in its first entry, since that rule offers no escape for
// one.
TEST(QuoteCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<Args> lists = {
      {L"prog"},
      {L"prog", L""},
      {L"prog", L"", L"", L"x"},
      {L"/usr/bin/quenlore tesse", L"a b", L"\t", L"tab\there"},
      {L"", L"after an empty program"},
      {LR"(C:\Program Files\)", LR"(trailing\)", LR"(trailing\\)", LR"(\)"},
      {L"p", LR"(")", LR"("")", LR"(\")", LR"(a\"b)", LR"(x""y)", LR"("a b")", LR"(\\"\\)"},
      {L"p", L"new\nline", L"vertical\vtab", L"caf\u00E9", std::wstring(1, 0xDCFF)},
  };
  for (const auto& args : lists) {
    EXPECT_EQ(Split(win32services::QuoteCommandLine(args).c_str()), args)
        << testing::PrintToString(win32services::QuoteCommandLine(args));
  }
}

TEST(QuoteCommandLine, SplitsBackEveryShortArgumentOfBlanksQuotesAndBackslashes) {
  // Every string of up to four of these characters, alone and beside its neighbour.
  const std::wstring alphabet = L"a \t\"\\";
  std::vector<std::wstring> words = {L""};
  // Each pass extends the words of the previous length, found in [begin, end): [0,1) adds 5, [1,6)
  // adds 25, [6,31) adds 125 and [31,156) adds 625, which makes 781 words with the empty one.
  for (std::size_t begin = 0, length = 1; length <= 4; ++length) {
    // Fixed before the inner loop, because `words` grows while it is being read.
    const std::size_t end = words.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const wchar_t c : alphabet) words.push_back(words[i] + c);
    }
    begin = end;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each word stands once in the middle and once at the end; the modulo pairs the last word with
    // the empty one at index 0.
    const Args args = {L"prog", words[i], words[(i + 1) % words.size()]};
    ASSERT_EQ(Split(win32services::QuoteCommandLine(args).c_str()), args)
        << testing::PrintToString(win32services::QuoteCommandLine(args));
  }
}

// Runs the program with these arguments and gathers its output until no line is left, then expects
// exit code 0.
std::vector<std::string> FixtureLines(const std::vector<std::string>& argv) {
  servicestest::Program fixture(argv);
  std::vector<std::string> lines;
  while (auto line = fixture.ReadLine()) lines.push_back(*line);
  EXPECT_EQ(fixture.Finish(), 0);
  return lines;
}

// Writes each unit as a blank and its hexadecimal value: L"ab" gives " 61 62". An empty text gives
// nothing, which is why the empty argument is expected as a bare "ok". The cast makes the stream
// print a number.
std::string Units(const std::wstring& text) {
  std::ostringstream out;
  for (const wchar_t unit : text) out << ' ' << std::hex << static_cast<unsigned>(unit);
  return out.str();
}

TEST(GetCommandLineW, QuotesTheProcessArgumentsAndEscapesInvalidBytes) {
  // The last literal is split so that "a" does not extend the escape before it.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::vector<std::string> argv = {QT_SERVICES_FIXTURE,
                                         "args",
                                         "plain",
                                         "with space",
                                         "quote\"d",
                                         "back\\slash\\",
                                         "",
                                         "caf\xC3\xA9",
                                         "bad\xFF"
                                         "and\xC3"};
  // NOLINTEND(bugprone-suspicious-missing-comma)
  const std::vector<std::string> expected = {
      "ok" + Units(std::wstring(argv[0].begin(), argv[0].end())),
      "ok" + Units(L"args"),
      "ok" + Units(L"plain"),
      "ok" + Units(L"with space"),
      "ok" + Units(L"quote\"d"),
      "ok" + Units(L"back\\slash\\"),
      "ok",
      "ok" + Units(L"caf\u00E9"),
      // Each byte that is not UTF-8 becomes the lone surrogate 0xDC00 + byte, which strict
      // conversion refuses.
      "rejected" + Units(std::wstring{L'b', L'a', L'd', 0xDCFF, L'a', L'n', L'd', 0xDCC3}),
  };
  EXPECT_EQ(FixtureLines(argv), expected);
}

}  // namespace

TEST(GetModuleFileNameW, NamesTheExecutableAndCutsShortLikeWindows) {
  const std::wstring path = ExecutablePath();
  // One more than the path, for the terminating zero that the returned length leaves out. The '?'
  // filling would show in the comparison if that zero were not written.
  std::wstring buffer(path.size() + 1, L'?');
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())), path.size());
  EXPECT_EQ(buffer.c_str(), path);
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer.data(), static_cast<DWORD>(buffer.size())),
            path.size());

  wchar_t small[5];
  SetLastError(0);
  // With too little room the answer is the buffer size itself, 5, while the buffer holds four
  // characters and the terminating zero.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::wstring(small), path.substr(0, 4));

  SetLastError(0);
  // This module has a handle but no file name to give, so the length is 0 and the error tells why.
  EXPECT_EQ(GetModuleFileNameW(LoadLibraryW(L"user32"), buffer.data(), static_cast<DWORD>(buffer.size())), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The folder comes without its final slash: "/a/b/prog" gives "/a/b".
  EXPECT_EQ(win32::ExecutableFolder(), path.substr(0, path.rfind(L'/')));
}
