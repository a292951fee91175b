/*
 * Checks how a saved window placement is turned into bytes and back, and which saved rectangles
 * are accepted. Encoding and decoding must agree on one fixed layout of 44 bytes, and decoding
 * must refuse anything else. Plausibility is a separate question, asked of a rectangle together
 * with the size of all monitors, so a placement that decodes well can still be implausible.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "window_placement.h"

namespace {

// The values are picked to expose mistakes in the encoding: negative numbers show the sign carried
// through all four bytes, and 0x01020304 has four different bytes, so a wrong order shows.
WINDOWPLACEMENT Sample() {
  WINDOWPLACEMENT sample{};
  sample.length = 44;
  sample.flags = WPF_RESTORETOMAXIMIZED;
  sample.showCmd = SW_SHOWMAXIMIZED;
  sample.ptMinPosition = {-32000, -32000};
  sample.ptMaxPosition = {-1, -1};
  sample.rcNormalPosition = {-1530, 70, 0x01020304, 970};
  return sample;
}

TEST(WindowPlacementCodecTest, WritesTheSystemLayoutLittleEndian) {
  const placement::EncodedPlacement bytes = placement::Encode(Sample());
  // Eleven fields of four bytes make the 44. For example 970 is 3 x 256 + 202, so 0xca comes
  // first, then 0x03.
  const std::vector<BYTE> expected = {
      44,   0,    0,    0,     // length
      2,    0,    0,    0,     // flags
      3,    0,    0,    0,     // show command
      0x00, 0x83, 0xff, 0xff,  // minimised x: -32000
      0x00, 0x83, 0xff, 0xff,  // minimised y
      0xff, 0xff, 0xff, 0xff,  // maximised x: -1
      0xff, 0xff, 0xff, 0xff,  // maximised y
      0x06, 0xfa, 0xff, 0xff,  // normal left: -1530
      70,   0,    0,    0,     // normal top
      0x04, 0x03, 0x02, 0x01,  // normal right
      0xca, 0x03, 0,    0,     // normal bottom: 970
  };
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), expected);

  const std::optional<WINDOWPLACEMENT> decoded = placement::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  // Compares the bytes encoded again, because WINDOWPLACEMENT has no comparison of its own.
  EXPECT_EQ(placement::Encode(*decoded), bytes);
}

TEST(WindowPlacementCodecTest, RefusesAnythingButFortyFourBytesThatSayFortyFour) {
  const placement::EncodedPlacement good = placement::Encode(Sample());
  std::vector<BYTE> longer(good.begin(), good.end());
  longer.push_back(0);
  std::vector<BYTE> wrong_length(good.begin(), good.end());
  wrong_length[0] = 40;
  std::vector<BYTE> huge_length(good.begin(), good.end());
  // Sets the highest byte of the length, giving 44 + 16777216. A reader that looked only at the
  // lowest byte would still see 44.
  huge_length[3] = 1;

  EXPECT_FALSE(placement::Decode(nullptr, 44));
  EXPECT_FALSE(placement::Decode(good.data(), 0));
  EXPECT_FALSE(placement::Decode(good.data(), 43));
  EXPECT_FALSE(placement::Decode(longer.data(), longer.size()));
  EXPECT_FALSE(placement::Decode(wrong_length.data(), wrong_length.size()));
  EXPECT_FALSE(placement::Decode(huge_length.data(), huge_length.size()));
}

TEST(WindowPlacementCheckTest, OnlyARectangleAWindowCanHaveIsPlausible) {
  constexpr LONG kMax = std::numeric_limits<LONG>::max();
  constexpr LONG kMin = std::numeric_limits<LONG>::min();
  const SIZE screen{1920, 1080};
  struct Case {
    const char* name;
    RECT normal;
    SIZE all_monitors;
    bool plausible;
  };
  // The limits themselves are accepted: 900 x 600 at the least, and at most four times the
  // monitors, here 7680 x 4320. One more or one less is refused. The extreme coordinates test the
  // subtraction: from -1 to kMax the width is 2147483648, one more than a LONG holds.
  const Case cases[] = {
      {"the window's minimum", {0, 0, 900, 600}, screen, true},
      {"four screens", {-3840, -2160, 3840, 2160}, screen, true},
      {"inverted", {1300, 800, 300, 100}, screen, false},
      {"inverted vertically", {300, 800, 1300, 100}, screen, false},
      {"empty", {300, 100, 300, 100}, screen, false},
      {"narrower than the minimum", {0, 0, 899, 600}, screen, false},
      {"lower than the minimum", {0, 0, 900, 599}, screen, false},
      {"wider than four screens", {0, 0, 4 * 1920 + 1, 600}, screen, false},
      {"taller than four screens", {0, 0, 900, 4 * 1080 + 1}, screen, false},
      {"the whole coordinate range", {kMin, kMin, kMax, kMax}, screen, false},
      {"left at the limit", {kMax, 100, 1300, 800}, screen, false},
      {"right at the limit", {-1, 100, kMax, 800}, screen, false},
      {"no monitors", {0, 0, 900, 600}, SIZE{0, 0}, false},
      {"monitors of a negative size", {0, 0, 900, 600}, SIZE{-1920, -1080}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placement::IsPlausible(c.normal, c.all_monitors), c.plausible) << c.name;
  }
}

}  // namespace
