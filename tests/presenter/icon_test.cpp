// The Windows icon file: what the writer refuses, and the file the build rendered, read back as a
// resource compiler reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Le(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

std::uint32_t Be32(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
         (std::uint32_t{bytes.at(at + 2)} << 8) | bytes.at(at + 3);
}

TEST(IcoFileTest, RefusesWhatTheFormatCannotHold) {
  EXPECT_FALSE(icons::IcoFile({}));
  for (int size : {0, -1, 257}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(icons::IcoFile({{16, Bytes{1}}, {size, Bytes{1}}}));
  }
  EXPECT_TRUE(icons::IcoFile({{1, Bytes{}}, {256, Bytes{}}}));
}

TEST(IcoFileTest, RenderedIconHoldsEverySizeAsPng) {
  std::ifstream in(QT_ICON_FILE, std::ios::binary);
  ASSERT_TRUE(in) << QT_ICON_FILE;
  const Bytes ico(std::istreambuf_iterator<char>(in), {});
  const std::vector<std::uint32_t> sizes{16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
  ASSERT_GE(ico.size(), 6 + 16 * sizes.size());
  EXPECT_EQ(Le(ico, 0, 2), 0u);
  EXPECT_EQ(Le(ico, 2, 2), 1u);
  ASSERT_EQ(Le(ico, 4, 2), sizes.size());
  std::size_t next = 6 + 16 * sizes.size();  // the images follow the directory, in its order
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(ico[entry], sizes[i] % 256);
    EXPECT_EQ(ico[entry + 1], sizes[i] % 256);
    EXPECT_EQ(Le(ico, entry + 4, 2), 1u);
    EXPECT_EQ(Le(ico, entry + 6, 2), 32u);
    const std::uint32_t length = Le(ico, entry + 8, 4);
    ASSERT_EQ(Le(ico, entry + 12, 4), next);
    ASSERT_LE(next + length, ico.size());
    // PNG signature, then the header chunk with the width and height.
    ASSERT_GE(length, 24u);
    EXPECT_EQ(Be32(ico, next), 0x89504E47u);
    EXPECT_EQ(Be32(ico, next + 12), 0x49484452u);  // "IHDR"
    EXPECT_EQ(Be32(ico, next + 16), sizes[i]);
    EXPECT_EQ(Be32(ico, next + 20), sizes[i]);
    next += length;
  }
  EXPECT_EQ(next, ico.size());
}

}  // namespace
