/*
 * Tables of inputs and expected results pin down three functions: the start geometry computed from
 * a work area and its DPI, the conversion of a wide argument to UTF-8, and the choice of the
 * address to hand on. Each row has a name that is printed when it fails. The tests share no state
 * and open no window, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "handed_address.h"
#include "start_geometry.h"

namespace {

struct GeometryCase {
  const char* name;
  RECT work_area;
  UINT dpi;
  POINT origin;
  SIZE size;
};

TEST(StartGeometryTest, NineTenthsOfTheWorkAreaCappedAndCentredInLogicalPixels) {
  // At 144 DPI the second case divides by 1.5: 2560 x 1400 becomes about 1706 x 933. Nine tenths
  // is 1536 x 839, the width is capped at 1440, and centring gives (1706 - 1440) / 2 = 133 and
  // (933 - 839) / 2 = 47. A work area's own offset is scaled too: 300 / 1.5 + 133 = 333.
  const GeometryCase cases[] = {
      {"full HD at 96 DPI, both caps", {0, 0, 1920, 1040}, 96, {240, 70}, {1440, 900}},
      {"1440p at 144 DPI, height under its cap", {0, 0, 2560, 1400}, 144, {133, 47}, {1440, 839}},
      {"small screen, under both caps", {0, 0, 1366, 728}, 96, {68, 36}, {1229, 655}},
      {"panel on the left and top", {100, 50, 2020, 1090}, 96, {340, 120}, {1440, 900}},
      {"offset work area at 144 DPI", {300, 60, 2860, 1460}, 144, {333, 87}, {1440, 839}},
      {"negative origin clamped to 0", {-1920, -200, 0, 840}, 96, {0, 0}, {1440, 900}},
      {"negative left only", {-400, 0, 1520, 1040}, 96, {0, 70}, {1440, 900}},
  };
  for (const GeometryCase& c : cases) {
    const StartGeometry geometry = ComputeStartGeometry(c.work_area, c.dpi);
    EXPECT_EQ(geometry.origin.x, c.origin.x) << c.name;
    EXPECT_EQ(geometry.origin.y, c.origin.y) << c.name;
    EXPECT_EQ(geometry.size.cx, c.size.cx) << c.name;
    EXPECT_EQ(geometry.size.cy, c.size.cy) << c.name;
  }
}

std::wstring Units(std::initializer_list<unsigned> units) {
  std::wstring text;
  for (unsigned unit : units) text.push_back(static_cast<wchar_t>(unit));
  return text;
}

TEST(ArgumentToUtf8Test, ConvertsValidTextAndEmptiesWhatCannotBeConverted) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string utf8;
  };
  const Case cases[] = {
      {"empty", L"", ""},
      {"ascii", L"--adresse=http://localhost:8080/", "--adresse=http://localhost:8080/"},
      {"accents", L"\u00e9t\u00e9 \u00e0 B\u00e9ziers", "\xc3\xa9t\xc3\xa9 \xc3\xa0 B\xc3\xa9ziers"},
      {"paired surrogates", Units({0xD83D, 0xDE00}), "\xf0\x9f\x98\x80"},
      {"lone high surrogate", Units({'a', 0xD800, 'b'}), ""},
      {"lone low surrogate at the end", Units({'a', 0xDC00}), ""},
      {"reversed pair", Units({0xDE00, 0xD83D}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentToUtf8(c.text.c_str()), c.utf8) << c.name;
  EXPECT_EQ(ArgumentToUtf8(nullptr), "");
}

TEST(ArgumentToUtf8Test, ReadsAtMostTheLongestCommandLine) {
  const std::wstring longer(40000, L'x');
  EXPECT_EQ(ArgumentToUtf8(longer.c_str()), std::string(32767, 'x'));
  // A cut that would split a pair leaves a lone surrogate, and the whole text is refused.
  std::wstring split(32766, L'x');
  // 32766 + 2 makes 32768 units, so reading 32767 keeps 0xD83D and drops its partner.
  split += Units({0xD83D, 0xDE00});
  EXPECT_EQ(ArgumentToUtf8(split.c_str()), "");
}

TEST(AddressToHandOnTest, TheLastAddressOptionOrTheOneArgumentThatIsNotAnOption) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> address;
  };
  // An empty string and nullopt are different answers: the first is an address that was given but
  // is empty, the second means there is nothing to hand on.
  const Case cases[] = {
      {"no argument", {}, std::nullopt},
      {"a desktop entry's %u", {"https://app.quenlore.example/projets"}, "https://app.quenlore.example/projets"},
      {"the option", {"--adresse=https://a.quenlore.example/"}, "https://a.quenlore.example/"},
      {"the last option wins", {"--adresse=https://a/", "x", "--adresse=https://b/"}, "https://b/"},
      {"the option over a plain argument", {"https://a/", "--adresse=https://b/"}, "https://b/"},
      {"an empty option, which the window refuses", {"--adresse="}, ""},
      {"another option", {"--verbeux"}, std::nullopt},
      {"two plain arguments", {"https://a/", "https://b/"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressToHandOn(c.arguments), c.address) << c.name;
}

}  // namespace
