#include <gtest/gtest.h>

#include <vector>

#include "window_placement.h"

namespace {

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
  const std::vector<BYTE> expected = {
      44, 0, 0, 0,                  // length
      2, 0, 0, 0,                   // flags
      3, 0, 0, 0,                   // show command
      0x00, 0x83, 0xff, 0xff,       // minimised x: -32000
      0x00, 0x83, 0xff, 0xff,       // minimised y
      0xff, 0xff, 0xff, 0xff,       // maximised x: -1
      0xff, 0xff, 0xff, 0xff,       // maximised y
      0x06, 0xfa, 0xff, 0xff,       // normal left: -1530
      70, 0, 0, 0,                  // normal top
      0x04, 0x03, 0x02, 0x01,       // normal right
      0xca, 0x03, 0, 0,             // normal bottom: 970
  };
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), expected);

  const std::optional<WINDOWPLACEMENT> decoded = placement::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(placement::Encode(*decoded), bytes);
}

TEST(WindowPlacementCodecTest, RefusesAnythingButFortyFourBytesThatSayFortyFour) {
  const placement::EncodedPlacement good = placement::Encode(Sample());
  std::vector<BYTE> longer(good.begin(), good.end());
  longer.push_back(0);
  std::vector<BYTE> wrong_length(good.begin(), good.end());
  wrong_length[0] = 40;
  std::vector<BYTE> huge_length(good.begin(), good.end());
  huge_length[3] = 1;

  EXPECT_FALSE(placement::Decode(nullptr, 44));
  EXPECT_FALSE(placement::Decode(good.data(), 0));
  EXPECT_FALSE(placement::Decode(good.data(), 43));
  EXPECT_FALSE(placement::Decode(longer.data(), longer.size()));
  EXPECT_FALSE(placement::Decode(wrong_length.data(), wrong_length.size()));
  EXPECT_FALSE(placement::Decode(huge_length.data(), huge_length.size()));
}

}  // namespace
