// Feeds arbitrary bytes to the registry file's reader, as they are and with a checksum that matches, so
// that the structure behind the checksum is reached too. A file has one encoding, so whatever is read
// must encode to the very bytes it came from.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "registry_file.h"

namespace {

void CheckReencodes(std::span<const uint8_t> bytes) {
  const std::optional<win32services::Hive> hive = win32services::DecodeHive(bytes);
  if (hive && !std::ranges::equal(win32services::EncodeHive(*hive), bytes)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckReencodes(bytes);
  if (size < 4) return 0;
  win32services::Bytes sealed(bytes.begin(), bytes.end() - 4);
  const std::uint32_t crc = win32services::Crc32(sealed);
  for (int shift = 0; shift < 32; shift += 8) sealed.push_back(static_cast<uint8_t>(crc >> shift));
  CheckReencodes(sealed);
  return 0;
}
