// A Windows icon file from PNG images: Windows Vista and later read PNG-compressed entries, so the
// images go in as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace icons {

struct IconImage {
  int size;  // square, 1..256 pixels
  std::vector<std::uint8_t> png;
};

// The bytes of the .ico holding `images` in order; nothing for an empty list, a size outside 1..256
// or an image too large for the format.
std::optional<std::vector<std::uint8_t>> IcoFile(const std::vector<IconImage>& images);

}  // namespace icons
