// Conversions between wide text and UTF-8.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/api.h"
#include "win32/utf8.h"

namespace {

// The input is a list of numbers because lone surrogates and values past U+10FFFF cannot be
// written as characters in a literal.
struct ToUtf8Case {
  const char* name;
  std::vector<wchar_t> units;
  DWORD flags;
  std::string expected;  // bytes
  DWORD error;           // when the conversion fails
};

// Asks for the size first, then converts into a buffer of exactly that size; both calls must agree
// on it. An empty result stands for failure.
std::string Convert(const std::vector<wchar_t>& units, DWORD flags, DWORD& error) {
  const int count = static_cast<int>(units.size());
  SetLastError(0);
  const int size = WideCharToMultiByte(CP_UTF8, flags, units.data(), count, nullptr, 0, nullptr, nullptr);
  // Taken right after the sizing call, before the second call can change it.
  error = GetLastError();
  if (size == 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, flags, units.data(), count, out.data(), size, nullptr, nullptr), size);
  return out;
}

// Where wchar_t has 32 bits, a character past U+FFFF may come as one unit or as a surrogate pair,
// and both must give the same bytes. For the pair D83D DE00 that is 0x10000 + 0x3D * 0x400 + 0x200
// = 0x1F600. Without the strict flag a unit that fits nowhere becomes EF BF BD, so a reversed pair
// yields it twice.
TEST(WideCharToMultiByte, ConvertsUtf16LikeTextHeldInWideUnits) {
  const std::vector<ToUtf8Case> cases = {
      {"ascii", {L'a', L'b', L'c'}, 0, "abc", 0},
      {"two bytes", {0xE9}, 0, "\xC3\xA9", 0},
      {"three bytes", {0x20AC}, 0, "\xE2\x82\xAC", 0},
      {"code point in one unit", {0x1F600}, 0, "\xF0\x9F\x98\x80", 0},
      {"surrogate pair", {0xD83D, 0xDE00}, 0, "\xF0\x9F\x98\x80", 0},
      {"pair under strict flag", {0xD83D, 0xDE00}, WC_ERR_INVALID_CHARS, "\xF0\x9F\x98\x80", 0},
      {"lone high",
       {L'a', 0xD83D, L'b'},
       0,
       "a\xEF\xBF\xBD"
       "b",
       0},
      {"lone low", {0xDE00}, 0, "\xEF\xBF\xBD", 0},
      {"reversed pair", {0xDE00, 0xD83D}, 0, "\xEF\xBF\xBD\xEF\xBF\xBD", 0},
      {"high at the end", {L'x', 0xD83D}, 0, "x\xEF\xBF\xBD", 0},
      {"beyond unicode", {0x110000}, 0, "\xEF\xBF\xBD", 0},
      {"lone high, strict", {L'a', 0xD83D}, WC_ERR_INVALID_CHARS, "", ERROR_NO_UNICODE_TRANSLATION},
      {"lone low, strict", {0xDC80}, WC_ERR_INVALID_CHARS, "", ERROR_NO_UNICODE_TRANSLATION},
      {"embedded null", {L'a', 0, L'b'}, 0, std::string("a\0b", 3), 0},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(Convert(c.units, c.flags, error), c.expected) << c.name;
    // The error code is compared only for failing cases; a successful call makes no promise about
    // it here.
    if (c.error != 0) {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

// A count of -1 reads up to the terminator and counts it too: one byte for h, two for the accented
// letter and one for the null make 4. An explicit count of 2 leaves the terminator out and gives
// 3.
TEST(WideCharToMultiByte, CountsAndBuffersFollowWindows) {
  const wchar_t text[] = L"h\u00E9";  // 3 bytes, 4 with the terminator
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 2, nullptr, 0, nullptr, nullptr), 3);

  // Filled with question marks, so the string comparison also shows that the terminator was
  // written.
  char exact[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, exact, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(exact, "h\xC3\xA9");

  // One byte short of the 4 needed: the call must fail and not return a cut text.
  char small[3];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, small, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Each call is valid but for one argument, so the error can be put down to that argument alone.
TEST(WideCharToMultiByte, RefusesWhatUtf8CannotDo) {
  const wchar_t text[] = L"a";
  char out[8];
  BOOL used_default = FALSE;
  struct Refusal {
    const char* name;
    std::function<int()> call;
    DWORD error;
  };
  const std::vector<Refusal> refusals = {
      {"other code page", [&] { return WideCharToMultiByte(1252, 0, text, -1, out, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"default character", [&] { return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"used default", [&] { return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 8, nullptr, &used_default); },
       ERROR_INVALID_PARAMETER},
      {"zero count", [&] { return WideCharToMultiByte(CP_UTF8, 0, text, 0, out, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"null input", [&] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, out, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"null output with a size",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"other flags", [&] { return WideCharToMultiByte(CP_UTF8, 0x400, text, -1, out, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"other code page back", [&] { return MultiByteToWideChar(1252, 0, "a", -1, nullptr, 0); },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& refusal : refusals) {
    SetLastError(0);
    // The result 0 is shared by all refusals, so the last error is what tells them apart.
    EXPECT_EQ(refusal.call(), 0) << refusal.name;
    EXPECT_EQ(GetLastError(), refusal.error) << refusal.name;
  }
}

struct FromUtf8Case {
  const char* name;
  std::string bytes;
  std::wstring expected;
};

// The marker keeps a failed conversion apart from text; no case in the tables expects it as a
// result.
std::wstring ConvertBack(const std::string& bytes, DWORD flags) {
  const int count = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), count, nullptr, 0);
  if (size == 0) return L"<failed>";
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, bytes.data(), count, out.data(), size), size);
  return out;
}

// A sequence that begins well and is cut short counts as one error: E2 82 before "A" gives a
// single U+FFFD. Bytes that cannot follow their lead are replaced one by one: after E0 the byte 80
// is not allowed, so E0 80 AF gives three, and F4 90 80 80 gives four.
TEST(MultiByteToWideChar, ReplacesEachMaximalInvalidSubpart) {
  const std::wstring r(1, 0xFFFD);
  const std::vector<FromUtf8Case> cases = {
      {"ascii", "abc", L"abc"},
      {"two bytes", "\xC3\xA9", L"\u00E9"},
      {"four bytes in one unit", "\xF0\x9F\x98\x80", std::wstring(1, 0x1F600)},
      {"truncated two-byte", "\xC3", r},
      {"truncated three-byte then ascii",
       "\xE2\x82"
       "A",
       r + L"A"},
      {"overlong", "\xC0\xAF", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"encoded surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond unicode", "\xF4\x90\x80\x80", r + r + r + r},
      {"stray continuation",
       "a\x80"
       "b",
       L"a" + r + L"b"},
      {"invalid lead", "\xFF", r},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertBack(c.bytes, 0), c.expected) << c.name;
  for (const auto& c : cases) {
    // Validity is read off the expected text: a case that needs a replacement must fail under the
    // strict flag. This holds as long as no case has a properly encoded U+FFFD in its input, so
    // keep such a case out of the table.
    const bool valid = c.expected.find(0xFFFD) == std::wstring::npos;
    SetLastError(0);
    EXPECT_EQ(ConvertBack(c.bytes, MB_ERR_INVALID_CHARS) != L"<failed>", valid) << c.name;
    if (!valid) {
      EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.name;
    }
  }
}

// The three UTF-8 bytes become two wide units, and the terminator makes three. A buffer of two is
// therefore too small.
TEST(MultiByteToWideChar, CountsAndBuffersFollowWindows) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);  // with the terminator
  wchar_t exact[3];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, exact, 3), 3);
  EXPECT_EQ(std::wstring(exact), L"h\u00E9");
  wchar_t small[2];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(0);
  // One known flag does not excuse the unknown bit beside it.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS | 0x1, "a", -1, exact, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(TextConversion, RoundTripsEveryKindOfCodePoint) {
  std::wstring text = L"a\u00E9\u20AC\U0001F600";
  // The null is added separately because building the string from a literal would stop at it. Both
  // conversions get explicit counts, so it must survive in the middle of the text.
  text += L'\0';
  text += L'z';
  const std::vector<wchar_t> units(text.begin(), text.end());
  DWORD error = 0;
  EXPECT_EQ(ConvertBack(Convert(units, WC_ERR_INVALID_CHARS, error), MB_ERR_INVALID_CHARS), text);
}

// Without `strict` the helpers replace what is invalid; with it WideToUtf8 returns nullopt. An
// empty text is still a success in strict mode, although WideCharToMultiByte itself refuses a
// count of zero.
TEST(Utf8Helpers, RoundTripAndStrictness) {
  EXPECT_EQ(win32::Utf8ToWide("h\xC3\xA9 \xF0\x9F\x8F\x97"), std::wstring(L"h\u00E9 ") + static_cast<wchar_t>(0x1F3D7));
  // The literal is in two parts because a "b" straight after \xFF would be read as another hex
  // digit.
  EXPECT_EQ(win32::Utf8ToWide("a\xFF"
                              "b"),
            L"a\uFFFDb");
  EXPECT_EQ(win32::WideToUtf8(L"h\u00E9"), "h\xC3\xA9");
  const std::wstring lone{L'a', static_cast<wchar_t>(0xD800)};
  EXPECT_EQ(win32::WideToUtf8(lone), "a\xEF\xBF\xBD");
  EXPECT_EQ(win32::WideToUtf8(lone, /*strict=*/true), std::nullopt);
  EXPECT_EQ(win32::WideToUtf8(L"", true), "");
}

}  // namespace
