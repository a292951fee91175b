/*
 * Builds the .ico in one buffer: a 6-byte header, one 16-byte entry per image, then the PNG bytes
 * untouched. Nothing is returned once an image is refused, so a partial file never reaches the
 * caller.
 */
#include "ico.h"

#include <limits>

namespace icons {
namespace {

constexpr std::size_t kHeader = 6;
constexpr std::size_t kEntry = 16;
constexpr int kMaxSize = 256;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, to keep the little-endian order of Put16: 0x00012C00 goes out as 00 2C 01 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> IcoFile(const std::vector<IconImage>& images) {
  if (images.empty() || images.size() > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  std::vector<std::uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // icon, not cursor
  Put16(out, static_cast<std::uint32_t>(images.size()));
  // Image data starts right after the entries: ten images give 6 + 16 * 10 = 166.
  std::size_t offset = kHeader + kEntry * images.size();
  for (const IconImage& image : images) {
    if (image.size < 1 || image.size > kMaxSize) return std::nullopt;
    // Subtracting avoids an overflowing sum; offset never exceeds the 32-bit maximum, so this
    // cannot wrap.
    if (image.png.size() > std::numeric_limits<std::uint32_t>::max() - offset) return std::nullopt;
    // 256 does not fit the byte: the format writes it as 0.
    const auto side = static_cast<std::uint8_t>(image.size == kMaxSize ? 0 : image.size);
    out.push_back(side);
    out.push_back(side);
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    Put16(out, 1);     // planes
    Put16(out, 32);    // bits per pixel
    Put32(out, static_cast<std::uint32_t>(image.png.size()));
    Put32(out, static_cast<std::uint32_t>(offset));
    offset += image.png.size();
  }
  // Same order as the entries, or their offsets would point at the wrong image.
  for (const IconImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

}  // namespace icons
